#pragma once

#include "fakestockdata.h"
#include "scriptedwindows.h"

#include "core/session.h"
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "ui/main/frmmain.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

class QLabel;
class QTreeWidget;

namespace replikat::test {

// One main window on an in-memory company with scripted secondary windows and settings in a
// temporary folder. The company is filled by `prepare` when the window creates its component.
class MainFixture {
public:
    MainFixture();
    ~MainFixture();

    QTemporaryDir dir;
    MemorySecretStore secrets;
    std::unique_ptr<SettingsStore> settings;
    Session session;
    ScriptedWindows windows{session};
    std::function<void(FakeStockData&)> prepare;
    std::unique_ptr<FakeStockData> fake_; // declared before the window: it outlives it
    // The company behind the component the window creates (the window owns a forwarding
    // component; this one lives as long as the fixture so its log can be read after the
    // unload). Null until the window creates its component.
    FakeStockData* store = nullptr;
    int storesCreated = 0;
    int storesReleased = 0;
    // Runs when the window creates its component (to look at the window at that moment).
    std::function<void()> onCreateStore;
    std::unique_ptr<frmMain> window;
    int programEnds = 0;

    frmMain& create();
    // create() and the load handling.
    frmMain& load();
    void unload();

    const MainControls& c() const { return window->controls(); }
    QString status() const;    // panel 2
    QString userPanel() const; // panel 3

    // A small company: n records "P0001"... with descriptions, prices and no BOMs.
    static void addPlainRecords(FakeStockData& store, int n, const QString& prefix = "P");
};

} // namespace replikat::test
