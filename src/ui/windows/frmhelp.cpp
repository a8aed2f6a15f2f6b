/*
 * Shows the program's Help or EULA document, read from an RTF file in the program folder, and runs
 * the EULA agreement step. ShowDocument loads one of the two files into a read-only text view and
 * retitles the window and the switch button. That button flips between the documents. Print sends
 * the whole text, or just a selection, to the print function. The Privacy Notice label jumps to
 * that heading in the EULA. BeginAgreement reveals the agreement tick box, FinishAgreement reads
 * it and stores the answer, and AgreementNeeded decides from the stored settings whether the step
 * is due.
 */
#include "frmhelp.h"

#include "windowrules.h"

#include "documents/rtfreader.h"
#include "seam/windowseam.h"
#include "settings/settingsstore.h"
#include "support/programsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

namespace replikat {
namespace {

// Far above anything we ship; a larger file is not ours and is not read into memory.
constexpr qint64 kMaxDocumentBytes = 16 * 1024 * 1024;

const QString kViewHelpTip = QStringLiteral("Click this button to view the Help Document");
const QString kViewEulaTip =
    QStringLiteral("Click this button to view the End User Licence Agreement (EULA)");
const QString kAgreeTip = QStringLiteral(
    "Tick this box if you agree to the EULA and Privacy Policy. If you do not agree the program "
    "will terminate when you click the Close button.");

// The default for print_: the document is printed only when the user accepts the print dialog.
void DefaultPrint(QWidget* parent, QTextDocument& document) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() == QDialog::Accepted)
        document.print(&printer);
}

} // namespace

FrmHelp::FrmHelp(SettingsStore& settings, const QString& programFolder, QWidget* parent)
    : SecondaryWindow(parent), settings_(settings), programFolder_(programFolder),
      print_(&DefaultPrint) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Documentation"));

    rtbHelp = new QTextEdit(this);
    rtbHelp->setObjectName(QStringLiteral("rtbHelp"));
    rtbHelp->setReadOnly(true);
    rtbHelp->setAccessibleName(QStringLiteral("Documentation"));
    // Keyboard selection as well as mouse, so that a part can be marked for a partial print.
    rtbHelp->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    cmdEula = new QPushButton(QStringLiteral("EULA"), this);
    cmdEula->setObjectName(QStringLiteral("cmdEula"));
    cmdEula->setToolTip(kViewEulaTip);
    cmdEula->setAutoDefault(false);
    cmdPrint = new QPushButton(QStringLiteral("Print"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdPrint->setToolTip(
        QStringLiteral("Click this button to print the above document to your default printer."));
    cmdPrint->setAutoDefault(false);
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setDefault(true);
    connect(cmdEula, &QPushButton::clicked, this, &FrmHelp::cmdEula_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &FrmHelp::cmdPrint_Click);
    connect(cmdExit, &QPushButton::clicked, this, &FrmHelp::cmdExit_Click);

    lblPnote = NewLabel(QStringLiteral("lblPnote"), QStringLiteral("Privacy Notice"));
    lblPnote->setToolTip(
        QStringLiteral("Click here to view our full Privacy Notice on our website."));
    lblPnote->setCursor(Qt::PointingHandCursor);
    QFont linkFont = lblPnote->font();
    linkFont.setUnderline(true);
    lblPnote->setFont(linkFont);
    // The label acts as a link through eventFilter, which opens the EULA at the notice.
    lblPnote->installEventFilter(this);

    chkAgree = new QCheckBox(this);
    chkAgree->setObjectName(QStringLiteral("chkAgree"));
    chkAgree->setToolTip(kAgreeTip);
    lblAgree = NewLabel(QStringLiteral("lblAgree"),
                        QStringLiteral("I have read and agree to the EULA and Privacy Notice"));
    lblAgree->setBuddy(chkAgree);
    lblAgree->installEventFilter(this);
    lblTick = NewLabel(QStringLiteral("lblTick"), QStringLiteral("<== Tick to Continue"));
    lblTick->setToolTip(kAgreeTip);

    auto* agreement = new QHBoxLayout;
    agreement->addWidget(chkAgree);
    agreement->addWidget(lblAgree);
    agreement->addWidget(lblTick);
    agreement->addStretch();
    agreement->addWidget(lblPnote);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdEula);
    buttons->addWidget(cmdPrint);
    buttons->addStretch();
    buttons->addWidget(cmdExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rtbHelp, 1);
    layout->addLayout(agreement);
    layout->addWidget(NewDivider());
    layout->addLayout(buttons);
    resize(720, 560);

    // The agreement row starts hidden, and the Help document is shown first.
    SetAgreementVisible(false);
    ShowDocument(Document::Help);
}

QString FrmHelp::FileName(Document document) {
    // Any value other than Eula maps to Help.rtf.
    return document == Document::Eula ? QStringLiteral("Eula.rtf") : QStringLiteral("Help.rtf");
}

void FrmHelp::ShowDocument(Document document) {
    document_ = document;
    const bool eula = document == Document::Eula;
    setWindowTitle(QStringLiteral("Documentation") +
                   (eula ? QStringLiteral(" - End User Licence Agreement (EULA)")
                         : QStringLiteral(" - Help Document")));
    // The button names the other document, the one a click switches to.
    cmdEula->setText(eula ? QStringLiteral("Help") : QStringLiteral("EULA"));
    cmdEula->setToolTip(eula ? kViewHelpTip : kViewEulaTip);

    const QString name = FileName(document);
    QFile file(QDir(programFolder_).filePath(name));
    // A missing file and an unreadable one give different texts: the first from
    // MissingDocumentMessage, the second naming the full path.
    if (!file.exists()) {
        rtbHelp->setPlainText(MissingDocumentMessage(programFolder_, name));
        return;
    }
    if (file.size() > kMaxDocumentBytes || !file.open(QIODevice::ReadOnly)) {
        rtbHelp->setPlainText(QStringLiteral("Sorry - The help file ") +
                              QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()) +
                              QStringLiteral(" could not be read."));
        return;
    }
    RenderRtf(ReadRtf(file.read(kMaxDocumentBytes)), *rtbHelp->document());
    // Each newly loaded document opens at its top, which lblPnote_Click relies on when it
    // searches.
    rtbHelp->moveCursor(QTextCursor::Start);
}

void FrmHelp::cmdEula_Click() {
    ShowDocument(document_ == Document::Eula ? Document::Help : Document::Eula);
}

void FrmHelp::cmdPrint_Click() {
    const QTextCursor cursor = rtbHelp->textCursor();
    // Without a selection, the whole document is printed at once.
    if (cursor.hasSelection()) {
        const int answer =
            Message(QStringLiteral("A portion of the document has been selected.") +
                        QStringLiteral("\r\n") +
                        QStringLiteral("Do you want to restrict the print to the selected portion "
                                       "only ?"),
                    QStringLiteral("Partial Print"), StyleQuestion);
        if (answer == AnswerYes) {
            QTextDocument part;
            // The fragment goes into its own document with the view's default font, so plain text
            // prints in the font shown. Answering No prints the whole document.
            part.setDefaultFont(rtbHelp->document()->defaultFont());
            QTextCursor(&part).insertFragment(cursor.selection());
            if (print_)
                print_(this, part);
            return;
        }
    }
    if (print_)
        print_(this, *rtbHelp->document());
}

void FrmHelp::cmdExit_Click() {
    accept();
}

// There is no website to send anyone to; the notice is part of the EULA.
void FrmHelp::lblPnote_Click() {
    ShowDocument(Document::Eula);
    // After ShowDocument the cursor is at the start, so find lands on the first "Privacy Notice";
    // if the text is not there, nothing more happens.
    if (rtbHelp->find(QStringLiteral("Privacy Notice"))) {
        QTextCursor at = rtbHelp->textCursor();
        // The selection is dropped so the heading is shown without highlight, then scrolled into
        // view.
        at.clearSelection();
        rtbHelp->setTextCursor(at);
        rtbHelp->ensureCursorVisible();
    }
}

bool FrmHelp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblPnote) {
            lblPnote_Click();
            return true;
        }
        // The agreement caption toggles the box only while the agreement row is shown and the box
        // is enabled.
        if (watched == lblAgree && chkAgree->isVisible() && chkAgree->isEnabled()) {
            chkAgree->toggle();
            return true;
        }
    }
    return SecondaryWindow::eventFilter(watched, event);
}

void FrmHelp::SetAgreementVisible(bool visible) {
    chkAgree->setVisible(visible);
    lblAgree->setVisible(visible);
    lblTick->setVisible(visible);
    cmdExit->setText(visible ? QStringLiteral("Close") : QStringLiteral("Exit"));
}

bool FrmHelp::AgreementNeeded() {
    // Due when EulaAgree is not a set flag, or when FirstRun, read with "1" as its second
    // argument, is anything but "0" after trimming. Example: EulaAgree "1" with FirstRun "0" gives
    // false; EulaAgree "1" with FirstRun " 1" gives true.
    return !IsSetFlag(settings_.Read(QStringLiteral("EulaAgree"))) ||
           settings_.Read(QStringLiteral("FirstRun"), QStringLiteral("1")).trimmed() !=
               QLatin1String("0");
}

void FrmHelp::BeginAgreement() {
    // Unticked first, so that FinishAgreement's result reflects only ticks made during this
    // showing.
    chkAgree->setChecked(false);
    SetAgreementVisible(true);
    ShowDocument(Document::Eula);
}

bool FrmHelp::FinishAgreement() {
    const bool agreed = chkAgree->isChecked();
    SetAgreementVisible(false);
    // A refusal writes nothing and leaves the stored settings as they were.
    if (agreed) {
        // Not being able to remember it only means the question comes again next time.
        settings_.Write(QStringLiteral("EulaAgree"), QStringLiteral("1"));
        settings_.Write(QStringLiteral("FirstRun"), QStringLiteral("0"));
    }
    return agreed;
}

} // namespace replikat
