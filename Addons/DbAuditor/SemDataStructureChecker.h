#pragma once
// The semantic table checker: for each semantic table of each layer in
// scope, that its SQL table exists, has the key fields, has the expected
// primary index (unique over "ID", or "ID;SIMID" for a one-to-many table),
// holds no two rows with the same key and, for a one-to-one table, holds a
// row for every object of the layer.
//
// Tests run in that order; the key test once the fields are there, the row
// test only when the table, field and index tests pass. Each test is
// governed by the Checked flag of its error type (the field test by
// DontExsistFieldsIDSEMID alone, the index test by PrimaryIndexIsInvalid
// alone). A table made or altered outside the host may lack the unique
// index, and then nothing stopped its rows from doubling: the repairs of
// both errors keep the last row of each key and make the index again.
//
// Names of SQL tables and fields come from the database and may hold any
// character the store can quote (quotes, apostrophes, semicolons): every
// table is checked alike. The host quotes the names it is given; the one
// condition the checker writes names its fields through QuoteIdentifier.

#include "Addons/DbAuditor/TerrimDbCheckers.h"

#include <unordered_map>

// Rows of one map object that are wrong in a semantic table: about the table
// (ObjectID), shown under the object in the grouping by object.
class TObjectRowsError : public TCheckerError {
public:
    TObjectRowsError(const std::string& tableID, std::string message,
                     TRefPtr<TCheckerErrorType> errorType, const std::string& mapObjectID);

    std::string MapObjectID;
    std::string TableCaption;

    std::string GetCaption() const override { return TableCaption; }
    std::string TargetID() const override { return MapObjectID; }
};

// A missing row of a one-to-one table.
class TOneToOneCheckerError : public TObjectRowsError {
public:
    TOneToOneCheckerError(const std::string& tableID, TRefPtr<TCheckerErrorType> errorType,
                          const std::string& mapObjectID);
};

class TSemDataCheckerOption : public TTerrimDbCheckerOption {
public:
    using TTerrimDbCheckerOption::TTerrimDbCheckerOption;
    // Says there is nothing to set; false.
    bool Edit(TCheckerOptionUi& ui) override;
};

class TSemDataStructureChecker : public TCommonDbChecker {
public:
    TSemDataStructureChecker();

    std::unique_ptr<TTerrimDbCheckerOption> CreateOption() override;
    void Check(TTerrimDb& scope, TTaskExecution& execution) override;
    void Recheck(TTerrimDb& scope, TTaskExecution& execution) override;
    bool ShowError(ITerrimApplication& application, TCheckerError& error) override;

    TRefPtr<TCheckerErrorType> DontExistTable;
    TRefPtr<TCheckerErrorType> DontExsistFieldID;
    TRefPtr<TCheckerErrorType> DontExsistFieldsIDSEMID;
    TRefPtr<TCheckerErrorType> DontHavePrimaryIndex;
    TRefPtr<TCheckerErrorType> PrimaryIndexIsInvalid;
    TRefPtr<TCheckerErrorType> SpaceObjectNotFindInDBTable;
    TRefPtr<TCheckerErrorType> DuplicateRecordsInDBTable;

private:
    void CheckLayer(ITerrimDb& db, ITerrimLayer& layer, const std::string& layerID, bool first);
    void RecheckTables(ITerrimDb& db, const std::vector<std::string>& tableIDs,
                       const std::unordered_map<std::string, std::string>& owners);
    void CheckTable(ITerrimDb& db, ITerrimSemTable& table, const std::string& layerID);
    bool TableTest(ITerrimDb& db, ITerrimSemTable& table, const std::string& tableID,
                   const std::string& layerID);
    bool FieldTest(ITerrimSemDbTable& dbTable, std::int32_t linkType, const std::string& tableID,
                   const std::string& layerID);
    bool IndexTest(ITerrimSemDbTable& dbTable, ITerrimSemTable& table, std::int32_t linkType,
                   const std::string& tableID, const std::string& layerID);
    void DuplicateTest(ITerrimSemDbTable& dbTable, ITerrimSemTable& table, std::int32_t linkType,
                       const std::string& tableID, const std::string& layerID);
    void RecordTest(ITerrimDb& db, ITerrimSemDbTable& dbTable, const std::string& tableID,
                    const std::string& layerID);
    void AddTableError(TRefPtr<TCheckerErrorType> type, const std::string& message,
                       const std::string& tableID, const std::string& layerID);

    void DeleteTableDescription(TCheckerError& error);
    void AddOneToOneRecord(TCheckerError& error);
    void RebuildKeyIndex(TCheckerError& error);
    TComPtr<ITerrimDb> ActiveDb() const;
};

// Captions of this checker's subjects.
std::string SemTableCaption(const std::string& tableID);
std::string MapObjectCaption(const std::string& objectID);
