/*
 * Edits the machine-wide switches kept through ReadGlobal and WriteGlobal. A table of five
 * options, indexed 1, 2, 3, 5 and 6, drives the window. The constructor makes a check box and a
 * label for each entry and stores them at that index. Reload ticks the boxes from the stored
 * values. OK writes every box back as "1" or "0" and undoes earlier writes if one fails. Clicks on
 * a label toggle its box through the event filter. Test only shows the session's data path and
 * user code.
 */
#include "frmglobal.h"

#include "core/session.h"
#include "seam/windowseam.h"
#include "settings/settingsstore.h"
#include "support/programsupport.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace replikat {
namespace {

// One check box: index is where its box and label sit in chkBox_ and lblLabel_ and in their object
// names; key is the global setting it stores.
struct GlobalOption {
    int index;
    const char* caption;
    const char* key;
    const char* tip;
};

// Index 4 has no entry, so chkBox(4) and lblLabel(4) stay null.
const GlobalOption kOptions[] = {
    {1, "Disable Internet RSS version checking", "NoInternet",
     "Tick this box to disable the mechanism which shows a yellow light bulb icon when there "
     "is an update available for your software."},
    {2, "Disable Internet Check for Updates", "NoUpCheck",
     "Tick this box to disable the \"Check for Updates\" button or menu option."},
    {3, "Enable Application Object Path Detection", "UseAppObj",
     "This option is normally used for Citrix or Terminal Server installations."},
    {5, "Disable Multiple Sage Window Detection", "NoMultiWin",
     "Tick this box to disable the detection of multiple copies of Sage 50 running."},
    {6, "Disable Quick Access Company Selection", "NoQuikList",
     "Tick this box to disable the Quick Access Sage Company Selection feature"},
};

} // namespace

QString FrmGlobal::SettingKey(int index) {
    // Linear search of the table: SettingKey(5) gives "NoMultiWin", while SettingKey(4) or
    // SettingKey(9) gives an empty string.
    for (const GlobalOption& option : kOptions) {
        if (option.index == index)
            return QLatin1String(option.key);
    }
    return QString();
}

FrmGlobal::FrmGlobal(Session& session, SettingsStore& settings, QWidget* parent)
    : SecondaryWindow(parent), session_(session), settings_(settings) {
    setObjectName(QStringLiteral("frmGlobal"));
    setWindowTitle(QStringLiteral("Global Options"));

    fraMain = new QGroupBox(QStringLiteral("Global Options"), this);
    fraMain->setObjectName(QStringLiteral("fraMain"));
    auto* grid = new QGridLayout(fraMain);
    lblLabel_[0] = NewLabel(QStringLiteral("lblLabel_0"),
                            QStringLiteral("These option will affect all the Velor software on "
                                           "this computer"));
    // Row 0 holds the introductory line across both columns, so the option rows start at 1.
    grid->addWidget(lblLabel_[0], 0, 0, 1, 2);
    int row = 1;
    for (const GlobalOption& option : kOptions) {
        // The index, not the loop position, picks the slot: the entry with index 5 fills
        // chkBox_[5] and gets the object name chkBox_5.
        const auto i = static_cast<std::size_t>(option.index);
        auto* box = new QCheckBox(fraMain);
        box->setObjectName(QStringLiteral("chkBox_%1").arg(option.index));
        box->setToolTip(QLatin1String(option.tip));
        auto* label = NewLabel(QStringLiteral("lblLabel_%1").arg(option.index),
                               QLatin1String(option.caption));
        label->setToolTip(QLatin1String(option.tip));
        label->setBuddy(box);
        label->installEventFilter(this); // a click on the label ticks its box
        grid->addWidget(box, row, 0);
        grid->addWidget(label, row, 1);
        grid->setColumnStretch(1, 1);
        chkBox_[i] = box;
        lblLabel_[i] = label;
        ++row;
    }

    cmdTest = new QPushButton(QStringLiteral("Test"), this);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    cmdTest->setToolTip(QStringLiteral(
        "Click this button to test that the Sage Application Object returns the Data Path and "
        "User Name of the instance of Sage 50 running in your current session."));
    // Not auto-default, so Enter still goes to OK.
    cmdTest->setAutoDefault(false);
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setToolTip(
        QStringLiteral("Press this button to save any changes and close this window."));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(
        QStringLiteral("Press this button to close this window without saving any changes."));
    connect(cmdTest, &QPushButton::clicked, this, &FrmGlobal::cmdTest_Click);
    connect(cmdOk, &QPushButton::clicked, this, &FrmGlobal::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmGlobal::cmdCancel_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdTest);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraMain);
    layout->addWidget(NewDivider());
    layout->addLayout(buttons);

    Reload();
}

void FrmGlobal::Reload() {
    for (const GlobalOption& option : kOptions) {
        // Each box shows what IsSetFlag makes of the stored value; nothing is written until OK.
        chkBox(option.index)
            ->setChecked(IsSetFlag(settings_.ReadGlobal(QLatin1String(option.key))));
    }
}

bool FrmGlobal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (const GlobalOption& option : kOptions) {
            // The release is swallowed for any option label, even when its box is disabled and
            // stays as it was.
            if (watched == lblLabel(option.index)) {
                // A box that is disabled takes no tick from its label either.
                if (chkBox(option.index)->isEnabled())
                    chkBox(option.index)->toggle();
                return true;
            }
        }
    }
    return SecondaryWindow::eventFilter(watched, event);
}

void FrmGlobal::cmdOk_Click() {
    // The values before the save, in table order, so before.at(i) belongs to kOptions[i].
    QStringList before;
    for (const GlobalOption& option : kOptions)
        before.append(settings_.ReadGlobal(QLatin1String(option.key)));
    int written = 0;
    for (const GlobalOption& option : kOptions) {
        const QString value =
            chkBox(option.index)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        // Writes go in table order, and written counts the successful ones, so entries 0 to
        // written-1 are the ones to undo. Example: if the third write (UseAppObj) fails, written
        // is 2, and NoInternet and NoUpCheck get their old values back.
        if (!settings_.WriteGlobal(QLatin1String(option.key), value)) {
            // All or nothing: what was written is put back before the failure is shown.
            const QString error = settings_.LastError();
            // The error is taken before the undo writes so that they cannot replace it.
            for (int i = 0; i < written; ++i)
                settings_.WriteGlobal(QLatin1String(kOptions[i].key), before.at(i));
            Message(error, windowTitle(), StyleCritical);
            // The window stays open after a failure, with the boxes as the user left them.
            return;
        }
        ++written;
    }
    // Reached only when all five writes succeeded.
    accept();
}

void FrmGlobal::cmdCancel_Click() {
    reject();
}

void FrmGlobal::cmdTest_Click() {
    // There is no running accounts application to ask; the session's own values are what
    // the program would use.
    Message(QStringLiteral("Data Path = ") + session_.SageDataPath + QStringLiteral("\r\n") +
                QStringLiteral("User Name = ") + session_.SageUserCode,
            windowTitle(), StyleInformation);
}

} // namespace replikat
