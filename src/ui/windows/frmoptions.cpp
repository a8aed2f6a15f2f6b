/*
 * An options window for the five duplication options: one line edit per item, read from and saved
 * to the settings store as one DuplicationOptions value. Reload fills the boxes and refreshes the
 * sample label, which then follows every edit of boxes 3 and 4 through ShowSample. OK saves all
 * five together and puts the earlier stored options back if that save fails. Cancel closes without
 * writing anything.
 */
#include "frmoptions.h"

#include "windowrules.h"

#include "core/duplicationoptions.h"
#include "seam/windowseam.h"
#include "settings/settingsstore.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace replikat {

FrmOptions::FrmOptions(SettingsStore& settings, QWidget* parent)
    : SecondaryWindow(parent), settings_(settings) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));

    fraMain = new QGroupBox(QStringLiteral("Options"), this);
    fraMain->setObjectName(QStringLiteral("fraMain"));
    auto* grid = new QGridLayout(fraMain);
    // Items are numbered 1 to 5, as in DuplicationOptions::item, so slot 0 of txtBox_ stays null,
    // while slot 0 of lblLabel_ holds the sample label made after the loop. Item i goes in grid
    // row i - 1.
    for (int i = 1; i <= 5; ++i) {
        auto* label = NewLabel(QStringLiteral("lblLabel_%1").arg(i), DuplicationOptionCaption(i));
        auto* box = new QLineEdit(fraMain);
        box->setObjectName(QStringLiteral("txtBox_%1").arg(i));
        label->setBuddy(box);
        grid->addWidget(label, i - 1, 0);
        grid->addWidget(box, i - 1, 1);
        lblLabel_[static_cast<std::size_t>(i)] = label;
        txtBox_[static_cast<std::size_t>(i)] = box;
    }
    lblLabel_[0] = NewLabel(QStringLiteral("lblLabel_0"), QStringLiteral("-000"));
    // The sample sits in column 2 and spans rows 3 and 4, which places it beside items 4 and 5.
    // Its starting text is replaced by ShowSample when Reload runs.
    grid->addWidget(lblLabel_[0], 3, 2, 2, 1);

    // One character each; the length a single digit, the multiplier a plain decimal number.
    txtBox(3)->setMaxLength(1);
    txtBox(4)->setMaxLength(1);
    txtBox(4)->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), this));
    txtBox(5)->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), this));
    txtBox(5)->setToolTip(QStringLiteral(
        "If you want to calculate the Sales Price automatically enter the amount to multiply "
        "the Cost Price by here. Leave blank or zero to turn off aoutomatic Sales Price "
        "calculation."));
    // Only items 3 and 4 feed the sample, so only their edits refresh it.
    connect(txtBox(3), &QLineEdit::textChanged, this, &FrmOptions::ShowSample);
    connect(txtBox(4), &QLineEdit::textChanged, this, &FrmOptions::ShowSample);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setToolTip(
        QStringLiteral("Press this button to save any changes and close this window."));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(
        QStringLiteral("Press this button to close this window without saving any changes."));
    connect(cmdOk, &QPushButton::clicked, this, &FrmOptions::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmOptions::cmdCancel_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraMain);
    layout->addWidget(NewDivider());
    layout->addLayout(buttons);

    // Filling the boxes here means the window shows the stored values even when it is shown before
    // any Reload call.
    Reload();
}

void FrmOptions::Reload() {
    const DuplicationOptions options = settings_.LoadOptions();
    for (int i = 1; i <= 5; ++i)
        txtBox(i)->setText(options.item(i));
    ShowSample();
}

void FrmOptions::ShowSample() {
    // SuffixSample gets the raw text of both boxes, blank ones included.
    lblLabel(0)->setText(SuffixSample(txtBox(3)->text(), txtBox(4)->text()));
}

void FrmOptions::cmdOk_Click() {
    DuplicationOptions options;
    for (int i = 1; i <= 5; ++i)
        options.setItem(i, txtBox(i)->text());
    // The stored options are read before saving, so the rollback below has the values that were in
    // place before this attempt.
    const DuplicationOptions before = settings_.LoadOptions();
    if (!settings_.SaveOptions(options)) {
        // The options are saved whole or not at all: the stored ones are put back, and the
        // window stays open with the values typed.
        const QString error = settings_.LastError();
        settings_.SaveOptions(before);
        Message(error, windowTitle(), StyleCritical);
        return;
    }
    accept();
}

void FrmOptions::cmdCancel_Click() {
    reject();
}

} // namespace replikat
