// Text from company data, settings or the user shown in the windows and message boxes: HTML
// in it must show as the characters it is, never as a big red heading or a link.
#include "windowtestsupport.h"

#include "main/mainform.h"
#include "stockdata/companybuilder.h"
#include "ui/windows/frmabout.h"
#include "ui/windows/frmglobal.h"
#include "ui/windows/frmhelp.h"
#include "ui/windows/frmlogin.h"
#include "ui/windows/frmoptions.h"
#include "ui/windows/frmpath.h"
#include "ui/windows/frmpleasewait.h"
#include "ui/windows/plaintext.h"
#include "ui/windows/secondarywindow.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace replikat;
using namespace replikat::test;

namespace {

const QString kHostile =
    QStringLiteral("<h1><font color=red>PAY NOW</font></h1><a href=x.io>Bank</a>");

// What a label shows: its text, and whether Qt reads that text as HTML.
struct Shown {
    QString text;
    bool plain = false;
};

Shown shownBy(const QLabel* label) {
    if (!label)
        return {QStringLiteral("<no label>"), false};
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return {label->text(), !rich};
}

// The tool tip Qt shows when the pointer rests at `pos` of `widget`.
QString toolTipAt(QWidget* widget, const QPoint& pos) {
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
    return QToolTip::text();
}

} // namespace

class TestPlainText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hostileText_data();
    void hostileText();
    void everyLabelIsPlain_data();
    void everyLabelIsPlain();
};

void TestPlainText::hostileText_data() {
    QTest::addColumn<QString>("where");
    for (const char* where :
         {"login window company name", "Sage Login Failed box", "main window company name",
          "main window status panel", "data path window refusal tip", "product list item tip",
          "data path list item tip", "please-wait text"})
        QTest::newRow(where) << QString::fromLatin1(where);
}

void TestPlainText::hostileText() {
    QFETCH(QString, where);
    WindowFixture f;
    Shown shown;
    QString expected = kHostile;
    if (where == QLatin1String("login window company name")) {
        const QString company = f.dir.filePath(QStringLiteral("co"));
        QString error;
        QVERIFY2(CreateCompany(company, kHostile, 2, 2, QStringLiteral("12"), &error),
                 qPrintable(error));
        f.session.SageDataPath = company;
        FrmLogin w(f.session, *f.settings);
        w.Reload();
        shown = shownBy(w.findChild<QLabel*>(QStringLiteral("lblCompany")));
    } else if (where == QLatin1String("Sage Login Failed box")) {
        const QString prompt = QStringLiteral("User MANAGER cannot log on to ") + kHostile;
        expected = prompt;
        QTimer::singleShot(0, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown = {box->text(), box->textFormat() == Qt::PlainText};
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (label && label->textFormat() != Qt::PlainText)
                shown.plain = false;
            box->done(QMessageBox::Ok);
        });
        ShowMessageBox(nullptr, prompt, QStringLiteral("Sage Login Failed"), 16);
    } else if (where.startsWith(QLatin1String("main window"))) {
        QWidget window;
        const MainControls c = BuildMainControls(&window);
        QLabel* label = where.endsWith(QLatin1String("name")) ? c.lblCompany : c.panel[1];
        label->setText(kHostile);
        shown = shownBy(label);
    } else if (where == QLatin1String("data path window refusal tip")) {
        FrmPath w(f.session, *f.settings, f.dir.path());
        w.setCompanyInfoReader([](const QString&) {
            CompanyInfo info;
            info.error = kHostile;
            return info;
        });
        w.show();
        auto* path = w.findChild<QLineEdit*>(QStringLiteral("txtPath"));
        auto* company = w.findChild<QLineEdit*>(QStringLiteral("txtCompany"));
        path->setText(f.dir.filePath(QStringLiteral("somewhere")));
        w.ShowCompanyInfoNow();
        QCOMPARE(company->toolTip(), kHostile);
        expected = PlainToolTipText(kHostile);
        shown = {toolTipAt(company, QPoint(2, 2)), true};
    } else if (where.endsWith(QLatin1String("item tip"))) {
        std::unique_ptr<QWidget> window;
        QTreeWidget* list = nullptr;
        std::unique_ptr<FrmPath> path;
        if (where.startsWith(QLatin1String("product"))) {
            window = std::make_unique<QWidget>();
            list = BuildMainControls(window.get()).lviTran;
            window->show();
        } else {
            path = std::make_unique<FrmPath>(f.session, *f.settings, f.dir.path());
            path->show();
            list = path->findChild<QTreeWidget*>(QStringLiteral("lviMain"));
        }
        QVERIFY(list);
        list->resize(400, 200);
        list->clear();
        auto* item = new QTreeWidgetItem(list, QStringList{QStringLiteral("CODE")});
        for (int column = 0; column < list->columnCount(); ++column)
            item->setToolTip(column, kHostile);
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        const QRect rect = list->visualItemRect(item);
        expected = PlainToolTipText(kHostile);
        shown = {toolTipAt(list->viewport(), rect.center()), true};
        QCOMPARE(item->toolTip(0), kHostile); // the item keeps the text itself
    } else if (where == QLatin1String("please-wait text")) {
        FrmPleaseWait w;
        w.lblText()->setText(kHostile);
        shown = shownBy(w.lblText());
    } else {
        QFAIL("unknown row");
    }
    QCOMPARE(shown.text, expected);
    QVERIFY2(shown.plain, qPrintable(where));
}

void TestPlainText::everyLabelIsPlain_data() {
    QTest::addColumn<QString>("window");
    for (const char* w : {"frmLogin", "frmPath", "frmOptions", "frmGlobal", "frmAbout", "frmHelp",
                          "frmPleaseWait", "frmMain"})
        QTest::newRow(w) << QString::fromLatin1(w);
}

void TestPlainText::everyLabelIsPlain() {
    QFETCH(QString, window);
    WindowFixture f;
    std::unique_ptr<QWidget> w;
    if (window == QLatin1String("frmLogin"))
        w = std::make_unique<FrmLogin>(f.session, *f.settings);
    else if (window == QLatin1String("frmPath"))
        w = std::make_unique<FrmPath>(f.session, *f.settings, f.dir.path());
    else if (window == QLatin1String("frmOptions"))
        w = std::make_unique<FrmOptions>(*f.settings);
    else if (window == QLatin1String("frmGlobal"))
        w = std::make_unique<FrmGlobal>(f.session, *f.settings);
    else if (window == QLatin1String("frmAbout"))
        w = std::make_unique<FrmAbout>(f.session, *f.settings);
    else if (window == QLatin1String("frmHelp"))
        w = std::make_unique<FrmHelp>(*f.settings, f.dir.path());
    else if (window == QLatin1String("frmPleaseWait"))
        w = std::make_unique<FrmPleaseWait>();
    else {
        w = std::make_unique<QWidget>();
        BuildMainControls(w.get());
    }
    const QList<QLabel*> labels = w->findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    for (QLabel* label : labels) {
        // Whatever a label is later given, Qt reads it as plain text.
        label->setText(kHostile);
        QVERIFY2(shownBy(label).plain, qPrintable(label->objectName()));
    }
}

QTEST_MAIN(TestPlainText)
#include "test_plaintext.moc"
