#pragma once
// The database check master add-on: checks a GIS database for geometric and
// structural errors and repairs them. Its one command, "CheckTerrimDb",
// shows the check master window; the settings per error type are kept in
// the database.

#include "AddonLib/M2AddonImp.h"

#include <QPointer>

#include <memory>

class TCheckMasterForm;
class TCheckerConfig;

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_DbAuditorAddon = MakeGUID("{515B397C-7081-4130-AE6D-265D1D68B259}");

inline constexpr std::int32_t kCheckTerrimDbCommand = 1;

class TDbAuditorAddon : public TM2CustomAddon {
public:
    TDbAuditorAddon();
    ~TDbAuditorAddon() override;

    void GetMacroList(TM2MacroAttrsList& list) override;
    void ExecuteMacro(std::int32_t command, std::int32_t params) override;
    bool GetBitmap(IStream* stream, std::int32_t bitmap) override;

    // The window while it is open.
    TCheckMasterForm* Form() const;

private:
    QPointer<TCheckMasterForm> FForm;
    std::unique_ptr<TCheckerConfig> FConfig;
    std::int32_t FBitmap;
};
