#pragma once
// The group reader: groups one after the other through the buffered line
// reader, their values turned into UTF-8 in the drawing's code page, with a
// seek to a group read earlier (the first entity of a block, the entities).

#include "Addons/DxfBridge/DxfGroups.h"
#include "Addons/DxfBridge/DxfInsertStack.h"
#include "Addons/DxfBridge/DxfText.h"
#include "TmLib/Parsers.h"

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// Reads groups through the buffered line reader. The code page of values
// follows the drawing's header (1251 until one is read) and the user's
// OemToAnsi, see ChooseDxfEncoding.
class TDxfReader : public TTextReader {
public:
    TDxfReader(std::istream& stream, uint16_t bufferSize);

    void Next();
    bool IsCode(int32_t code) const { return FCode == code; }
    bool IsGroup(int32_t code, std::string_view value) const {
        return FCode == code && FValue == value;
    }
    bool SkipToCode(int32_t code);
    bool SkipToGroup(int32_t code, std::string_view value);
    bool Consume(int32_t code, std::string_view value);
    // The current group is (0, "EOF") or the stream had no more group.
    bool AtEof() const { return FEnded || IsGroup(0, "EOF"); }
    void SeekGroup(const TDxfPosition& position);

    int32_t Code() const { return FCode; }
    // Valid until the next group is read.
    std::string_view Value() const { return FValue; }
    int64_t Line() const { return FGroupPosition.Line; }
    const TDxfPosition& GroupPosition() const { return FGroupPosition; }

    void SetOemToAnsi(bool value);
    bool OemToAnsi() const { return FOemToAnsi; }
    // $ACADVER and $DWGCODEPAGE of the drawing being read (empty: not given).
    void SetDrawingCodePage(std::string_view acadVer, std::string_view dwgCodePage);
    // The choice in effect for the values read from now on.
    const TDxfEncoding& Encoding() const { return FEncoding; }
    // The code page in which %%nnn of texts is taken: the values' own, except
    // that DOS text converted with OemToAnsi counts as ANSI.
    TCodePage TextCodePage() const;

    TDxfInsertStack& InsertStack() { return FInsertStack; }

private:
    // Inline in DxfReader.cpp, its only user: it runs twice for every group.
    inline bool ReadDxfLine(std::string_view& line);
    inline bool TakeCodeInPlace();
    inline bool TakeValueInPlace();
    // The code line the general way; false when the file has no more group.
    bool ReadCodeLine();
    void ConvertValue();
    void ChooseEncoding();
    void End();

    int32_t FCode = 0;
    // Into the reader's buffer, or into FText when the value had to be converted.
    std::string_view FValue;
    std::string FText;
    bool FOemToAnsi = false;
    std::string FAcadVer, FDwgCodePage;
    TDxfEncoding FEncoding;
    TDxfPosition FGroupPosition;
    int64_t FNextLine = 1;
    bool FEnded = false;
    TDxfInsertStack FInsertStack;
};

// Reads the entities of one kind that follow the current entity (VERTEX after
// POLYLINE, ATTRIB after INSERT) up to SEQEND.
void ReadSequence(TDxfReader& reader, std::string_view name, TDxfGroupListList& list);
