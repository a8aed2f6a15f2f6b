#pragma once

#include "secondarywindow.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTextDocument;
class QTextEdit;

namespace replikat {

class SettingsStore;

// frmHelp "Documentation": shows Help.rtf or Eula.rtf from the program folder in rtbHelp,
// prints them, and on the first run carries the agreement box without which the program ends.
class FrmHelp : public SecondaryWindow {
    Q_OBJECT
public:
    enum class Document { Help, Eula };

    FrmHelp(SettingsStore& settings, const QString& programFolder, QWidget* parent = nullptr);

    static QString FileName(Document document);

    // Loads the document into rtbHelp and sets the title and the EULA button.
    void ShowDocument(Document document);
    Document CurrentDocument() const { return document_; }

    // True while the end-user agreement has not been accepted on this computer.
    bool AgreementNeeded();
    // The first-run form: the EULA with the agreement box, and "Close" to leave.
    void BeginAgreement();
    // Ends the first-run form. True when the box was ticked (remembered in "EulaAgree" and
    // "FirstRun"); False means the program is to end.
    bool FinishAgreement();

    // Prints a document; the default asks for a printer with the print dialog.
    using PrintHook = std::function<void(QWidget* parent, QTextDocument& document)>;
    void setPrintHook(PrintHook hook) { print_ = std::move(hook); }

public Q_SLOTS:
    void cmdEula_Click();
    void cmdPrint_Click();
    void cmdExit_Click();
    void lblPnote_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetAgreementVisible(bool visible);

    SettingsStore& settings_;
    QString programFolder_;
    Document document_ = Document::Help;
    PrintHook print_;

    QTextEdit* rtbHelp = nullptr;
    QPushButton* cmdEula = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* lblPnote = nullptr;
    QCheckBox* chkAgree = nullptr;
    QLabel* lblAgree = nullptr;
    QLabel* lblTick = nullptr;
};

} // namespace replikat
