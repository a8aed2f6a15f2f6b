/*
 * Tests the main product window frmMain on a fixture with an in-memory company and scripted
 * secondary windows. The tests cover control names and geometry in twips, tab order, layout on
 * resize, the busy state, closing the session, keys and menu commands, the order of steps at load,
 * the update-check bulbs, accessible names, and unload. Each test builds its own MainFixture,
 * either only creating the window or loading it with a session. Queued actions in the scripted
 * windows stand in for the user, and hooks read the main window's state, such as Busy or the edit,
 * while a secondary window is open. The store's call log shows which calls reached the stock
 * component.
 */
#include "mainfixture.h"

#include "duplication/recost.h"
#include "stockdata/companybuilder.h"
#include "ui/main/colours.h"
#include "ui/main/fieldbox.h"
#include "ui/main/productlist.h"
#include "ui/windows/frmabout.h"
#include "ui/windows/frmgetrss.h"
#include "ui/windows/frmglobal.h"
#include "ui/windows/frmhelp.h"
#include "ui/windows/frmlogin.h"
#include "ui/windows/frmoptions.h"
#include "ui/windows/frmpath.h"
#include "ui/windows/frmpleasewait.h"
#include "ui/windows/realwindows.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace replikat;
using namespace replikat::test;

namespace {

// Converts at 15 twips per pixel; for example, the 681-pixel window width is 10215 twips.
int twips(int pixels) {
    return pixels * 15;
}

} // namespace

class TestFrmMain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsByName_data();
    void controlsByName();
    void fields_data();
    void fields();
    void startingState();
    void menuAndStatusBar();
    void tabOrder();
    void layoutFollowsResize();
    void setBusy_data();
    void setBusy();
    void closeSession();
    void escape();
    void globalOptionsShortcut();
    void loadOrder();
    void updateCheckAtLoad();
    void knownVersionWithoutCheck();
    void getRssExitWhileBusy();
    void yellowBulb();
    void menuButton();
    void optionsReread();
    void menuWhileEditingAsksFirst_data();
    void menuWhileEditingAsksFirst();
    void keys_data();
    void keys();
    void accessibleNames();
    void helpAndAbout();
    void recostFromTheMenu();
    void closeAfterAbout();
    void unload();
    void closeDuringOperationWaits();
};

void TestFrmMain::controlsByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twipsRect"); // at the starting size, before any resize
    // Each row gives the object name, class, parent's object name, caption (checked only for
    // buttons and frames) and the geometry in twips.
    QTest::newRow("lblCompany") << "lblCompany"
                                << "QLabel"
                                << "frmMain"
                                << "" << QRect(960, 135, 5295, 315);
    QTest::newRow("picButtons") << "picButtons"
                                << "QWidget"
                                << "frmMain"
                                << "" << QRect(6480, 60, 3255, 480);
    QTest::newRow("cmdMenu") << "cmdMenu"
                             << "QPushButton"
                             << "picButtons"
                             << "Menu" << QRect(480, 60, 855, 360);
    QTest::newRow("cmdNew") << "cmdNew"
                            << "QPushButton"
                            << "picButtons"
                            << "New" << QRect(1440, 60, 855, 360);
    QTest::newRow("cmdExit") << "cmdExit"
                             << "QPushButton"
                             << "picButtons"
                             << "Exit" << QRect(2400, 60, 855, 360);
    QTest::newRow("picBulbY") << "picBulbY"
                              << "QLabel"
                              << "picButtons"
                              << "" << QRect(0, 0, 480, 480);
    QTest::newRow("lviMain") << "lviMain"
                             << "QTreeWidget"
                             << "frmMain"
                             << "" << QRect(120, 600, 4935, 3735);
    QTest::newRow("lviTran") << "lviTran"
                             << "QTreeWidget"
                             << "frmMain"
                             << "" << QRect(120, 4440, 4935, 1935);
    QTest::newRow("fraProd") << "fraProd"
                             << "QGroupBox"
                             << "frmMain"
                             << "Product Details" << QRect(5160, 600, 4935, 1935);
    QTest::newRow("fraMemo") << "fraMemo"
                             << "QGroupBox"
                             << "frmMain"
                             << "Notes" << QRect(5160, 2640, 4935, 1695);
    QTest::newRow("fraBom") << "fraBom"
                            << "QGroupBox"
                            << "frmMain"
                            << "BOM Entry Details" << QRect(5160, 4440, 4935, 2295);
    QTest::newRow("rtbMemo") << "rtbMemo"
                             << "QTextEdit"
                             << "fraMemo"
                             << "" << QRect(120, 240, 4695, 1335);
    QTest::newRow("cobStk") << "cobStk"
                            << "QComboBox"
                            << "fraBom"
                            << "" << QRect(2880, 345, 1815, 315);
    QTest::newRow("ProgressBar") << "ProgressBar"
                                 << "QProgressBar"
                                 << "frmMain"
                                 << "" << QRect(60, 7350, 2205, 255);
    QTest::newRow("StatusBar") << "StatusBar"
                               << "QStatusBar"
                               << "frmMain"
                               << "" << QRect(0, 7275, 10215, 375);
}

void TestFrmMain::controlsByName() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, caption);
    QFETCH(QRect, twipsRect);
    MainFixture f;
    frmMain& w = f.create(); // not shown: no resize has run yet
    QCOMPARE(w.objectName(), QStringLiteral("frmMain"));
    auto* widget = w.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    // inherits() also accepts subclasses, so a widget derived from the named class passes.
    QVERIFY(widget->inherits(qPrintable(className)));
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    // The caption is compared only for push buttons and group boxes; the other rows carry an empty
    // caption that is never read.
    if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), caption);
    if (auto* frame = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(frame->title(), caption);
    const QRect g = widget->geometry();
    // Each pixel value is multiplied by 15 before comparing, so a control that is one pixel off
    // shows up as a 15-twip difference.
    QCOMPARE(QRect(twips(g.x()), twips(g.y()), twips(g.width()), twips(g.height())), twipsRect);
}

void TestFrmMain::fields_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<bool>("readOnly");
    // Each row gives the box index, its frame, the label caption and tag, the box's top and width
    // in twips, its maximum length and whether it is read-only.
    QTest::newRow("0") << 0 << "fraProd"
                       << "Stock Code"
                       << "cod" << 360 << 3375 << 30 << true;
    QTest::newRow("1") << 1 << "fraProd"
                       << "Description"
                       << "txt" << 720 << 3375 << 60 << false;
    // 32767 is QLineEdit's default maximum length, so the amount and quantity boxes set no limit
    // of their own.
    QTest::newRow("2") << 2 << "fraProd"
                       << "Cost Price"
                       << "amt" << 1080 << 3375 << 32767 << true;
    QTest::newRow("3") << 3 << "fraProd"
                       << "Sales Price"
                       << "amt" << 1440 << 3375 << 32767 << false;
    QTest::newRow("4") << 4 << "fraBom"
                       << "Stock Code"
                       << "cod" << 360 << 1335 << 30 << true;
    QTest::newRow("5") << 5 << "fraBom"
                       << "Description"
                       << "txt" << 720 << 3375 << 60 << true;
    QTest::newRow("6") << 6 << "fraBom"
                       << "Quantity"
                       << "qty" << 1080 << 3375 << 32767 << false;
    QTest::newRow("7") << 7 << "fraBom"
                       << "Cost Price"
                       << "amt" << 1440 << 3375 << 32767 << true;
    QTest::newRow("8") << 8 << "fraBom"
                       << "Total Price"
                       << "amt" << 1800 << 3375 << 32767 << true;
}

void TestFrmMain::fields() {
    QFETCH(int, index);
    QFETCH(QString, frame);
    QFETCH(QString, caption);
    QFETCH(QString, tag);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, maxLength);
    QFETCH(bool, readOnly);
    MainFixture f;
    frmMain& w = f.create();
    // Boxes and labels are found by their indexed object names, txtBox_<i> and lblLabel_<i>.
    auto* box = w.findChild<FieldBox*>(QStringLiteral("txtBox_%1").arg(index));
    auto* label = w.findChild<QLabel*>(QStringLiteral("lblLabel_%1").arg(index));
    QVERIFY(box && label);
    // The box found by name must be the very widget held at the same index in the fixture's
    // control array.
    QCOMPARE(box, f.c().txtBox[static_cast<std::size_t>(index)]);
    QCOMPARE(box->index(), index);
    QCOMPARE(box->parentWidget()->objectName(), frame);
    QCOMPARE(label->parentWidget()->objectName(), frame);
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->property("tag").toString(), tag);
    QVERIFY(label->font().bold());
    QCOMPARE(label->font().pointSizeF(), 8.25);
    QCOMPARE(twips(box->x()), 1320);
    QCOMPARE(twips(box->y()), top);
    QCOMPARE(twips(box->width()), width);
    QCOMPARE(twips(box->height()), 285);
    QCOMPARE(twips(label->x()), 240);
    // Each label sits 45 twips, or three pixels, below the top of its box, at a fixed left of 240
    // twips.
    QCOMPARE(twips(label->y()), top + 45);
    QCOMPARE(box->maxLength(), maxLength);
    QCOMPARE(box->isReadOnly(), readOnly);
    // The background colour follows read-only: ReadOnlyColour for read-only boxes and OpenColour
    // for editable ones.
    QCOMPARE(box->palette().color(QPalette::Base), readOnly ? ReadOnlyColour : OpenColour);
    // Strong focus is checked against !readOnly, so every editable box takes keyboard focus and no
    // read-only one has strong focus.
    QCOMPARE(box->focusPolicy() == Qt::StrongFocus, !readOnly);
    // There are nine boxes, indexed 0 to 8, and no box with index 9.
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("txtBox_9")));
}

void TestFrmMain::startingState() {
    MainFixture f;
    frmMain& w = f.create();
    const MainControls& c = f.c();
    QVERIFY(c.picBulbY->isHidden());
    QVERIFY(c.picBulbR->isHidden());
    QVERIFY(c.cobStk->isHidden());
    QVERIFY(c.lblSize->isHidden());
    QVERIFY(!c.cmdNew->isEnabled());
    QCOMPARE(c.picBulbR->toolTip(), QStringLiteral("Checking RSS feed for update"));
    QCOMPARE(c.picBulbY->pixmap().size(), QSize(32, 32));
    QCOMPARE(c.picBulbR->pixmap().size(), QSize(32, 32));
    // The two bulbs are the same size but must not share an image.
    QVERIFY(c.picBulbY->pixmap().toImage() != c.picBulbR->pixmap().toImage());
    QCOMPARE(twips(c.picBulbR->x()), 1140);
    QCOMPARE(c.lblCoy->text(), QStringLiteral("Company"));
    QVERIFY(c.lblCoy->font().bold());
    QCOMPARE(c.lblCompany->palette().color(QPalette::Window), ReadOnlyColour);
    QCOMPARE(c.lblSize->text(), QStringLiteral("X"));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(w.windowIcon().availableSizes().contains(QSize(48, 48)));
    QCOMPARE(w.size(), QSize(681, 510)); // 10215 x 7650 twips

    QCOMPARE(c.lviMain->columnCount(), 2);
    QCOMPARE(c.lviMain->headerItem()->text(0), QStringLiteral("Product"));
    QCOMPARE(c.lviMain->headerItem()->text(1), QStringLiteral("Description"));
    QCOMPARE(twips(c.lviMain->columnWidth(0)), 1440);
    QCOMPARE(twips(c.lviMain->columnWidth(1)), 2880);
    const QStringList tranHeaders{"BOM Product", "Qty", "Cost", "Total"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(c.lviTran->headerItem()->text(i), tranHeaders[i]);
        QCOMPARE(twips(c.lviTran->columnWidth(i)), 720);
    }
    // Only the Cost header is checked for right alignment, through its alignment flag.
    QCOMPARE(c.lviTran->headerItem()->textAlignment(2) & Qt::AlignRight, int(Qt::AlignRight));
    QCOMPARE(c.lviTran->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(c.ProgressBar->minimum(), 0);
    QCOMPARE(c.ProgressBar->maximum(), 100);
    // Typing in the picker searches; it never adds an entry of its own.
    QVERIFY(c.cobStk->isEditable());
    QCOMPARE(c.cobStk->insertPolicy(), QComboBox::NoInsert);
}

void TestFrmMain::menuAndStatusBar() {
    MainFixture f;
    frmMain& w = f.create();
    const MainControls& c = f.c();
    auto* context = w.findChild<QMenu*>(QStringLiteral("mnuContext"));
    QVERIFY(context);
    QCOMPARE(context->title(), QStringLiteral("Context"));
    QVERIFY(!context->isVisible());
    QCOMPARE(c.mnuMenu->title(), QStringLiteral("Menu"));
    QCOMPARE(c.mnuMenu->menuAction()->parent() != nullptr, true);
    const QStringList names{"mnuRefresh", "mnuOptions", "mnuPath",
                            "mnuUser",    "mnuAbout",   "mnuHelp"};
    const QStringList captions{"&Refresh",   "&Options", "&Sage Path",
                               "&User Name", "&About",   "&Help"};
    const QList<QAction*> actions = c.mnuMenu->actions();
    // There are seven actions: the six checked in order below, followed by mnuRecost.
    QCOMPARE(actions.size(), 7);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(actions[i]->objectName(), names[i]);
        QCOMPARE(actions[i]->text(), captions[i]);
        QVERIFY(actions[i]->isVisible());
    }
    // The recost comes after the six, which stay as they are.
    QCOMPARE(actions[6]->objectName(), QStringLiteral("mnuRecost"));
    QCOMPARE(actions[6], c.mnuRecost);
    for (int i = 0; i < 3; ++i)
        QVERIFY(c.panel[static_cast<std::size_t>(i)]);
    // Panel 1 is 2280 twips (152 pixels) wide and empty before a session is open.
    QCOMPARE(twips(c.panel[0]->width()), 2280);
    QCOMPARE(c.panel[0]->text(), QString());
    // The progress bar lies over panel 1.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Both rects are mapped into window coordinates, because the progress bar and the panel have
    // different parents.
    const QRect bar(c.ProgressBar->mapTo(&w, QPoint(0, 0)), c.ProgressBar->size());
    const QRect panel1(c.panel[0]->mapTo(&w, QPoint(0, 0)), c.panel[0]->size());
    QVERIFY(panel1.intersects(bar));
    QVERIFY(c.ProgressBar->isVisible());
}

void TestFrmMain::tabOrder() {
    MainFixture f;
    f.create();
    const MainControls& c = f.c();
    const QList<QWidget*> expected{c.lviMain,   c.lviTran,   c.cmdMenu,   c.cmdNew,
                                   c.cmdExit,   c.txtBox[0], c.txtBox[1], c.txtBox[2],
                                   c.txtBox[3], c.rtbMemo,   c.txtBox[4], c.cobStk,
                                   c.txtBox[5], c.txtBox[6], c.txtBox[7], c.txtBox[8]};
    QList<QWidget*> chain;
    QWidget* next = c.lviMain;
    // Walks the focus chain from lviMain, keeping each expected widget the first time it is met
    // and skipping all others. The 400-step cap ends the walk if an expected widget is never
    // reached; the comparison then fails on the shorter chain.
    for (int i = 0; i < 400 && chain.size() < expected.size(); ++i) {
        if (expected.contains(next) && !chain.contains(next))
            chain << next;
        next = next->nextInFocusChain();
    }
    // Order matters: the memo comes between the product fields and the BOM fields, and the picker
    // comes right after txtBox[4].
    QCOMPARE(chain, expected);
}

void TestFrmMain::layoutFollowsResize() {
    MainFixture f;
    // load() shows the window, so the layout has already run once at the starting size.
    frmMain& w = f.load();
    const MainControls& c = f.c();
    // Starting size: the values of the layout at 10215 x 7650, within a pixel.
    QCOMPARE(twips(c.picButtons->x()), 6840);
    QCOMPARE(twips(c.lblCompany->width()), 5760);
    // A target such as 4927.5 twips is not a whole number of pixels, so these values are checked
    // within one pixel (15 twips) of the target.
    QVERIFY(qAbs(twips(c.lviMain->width()) - 4927.5) <= 15);
    QVERIFY(qAbs(twips(c.lviTran->y()) - 3937.5) <= 15);
    QCOMPARE(twips(c.fraBom->y()), 4860);
    QCOMPARE(twips(c.fraMemo->height()), 2100);
    QCOMPARE(twips(c.ProgressBar->y()), 7350);
    QVERIFY(qAbs(twips(c.txtBox[4]->width()) - 3487.5) <= 15);
    // The picker sits exactly over txtBox[4], with the same left and width.
    QCOMPARE(c.cobStk->width(), c.txtBox[4]->width());
    QCOMPARE(c.cobStk->x(), c.txtBox[4]->x());
    // The status bar is 25 pixels high along the bottom of the 510-pixel-high window.
    QCOMPARE(c.StatusBar->geometry(), QRect(0, 510 - 25, 681, 25));

    // 1000 x 700 pixels is 15000 x 10500 twips; QTRY waits until the window manager has applied
    // the new size.
    w.resize(1000, 700);
    QTRY_COMPARE(w.size(), QSize(1000, 700));
    // picButtons keeps its 3255-twip width and a 120-twip right margin: 15000 - 3255 - 120 = 11625
    // twips.
    QCOMPARE(twips(c.picButtons->x()), 15000 - 3255 - 120);
    // lviMain's height follows the window height: (10500 - 1215) / 2 = 4642.5 twips, checked
    // within one pixel.
    QVERIFY(qAbs(twips(c.lviMain->height()) - (10500 - 1215) / 2.0) <= 15);
    QCOMPARE(c.StatusBar->geometry(), QRect(0, 700 - 25, 1000, 25));
    // The progress bar top is 75 twips below the top of the 375-twip (25-pixel) status bar: 10500
    // - 375 + 75 = 10200 twips.
    QCOMPARE(twips(c.ProgressBar->y()), 10500 - 375 + 75);
    const int listRight = c.fraBom->x() + c.fraBom->width();
    // fraBom's right edge stays 120 twips from the window's right edge, within one pixel.
    QVERIFY(qAbs(listRight * 15 - (15000 - 120)) <= 15);
}

void TestFrmMain::setBusy_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("menuEnabled");
    QTest::addColumn<bool>("newEnabled");
    // Menu and Exit depend only on busy. New needs both an idle window and a selected code.
    QTest::newRow("idle, nothing selected") << false << "" << true << false;
    QTest::newRow("idle, selected") << false << "TABLE01" << true << true;
    QTest::newRow("busy, selected") << true << "TABLE01" << false << false;
    QTest::newRow("busy, nothing selected") << true << "" << false << false;
}

void TestFrmMain::setBusy() {
    QFETCH(bool, busy);
    QFETCH(QString, selected);
    QFETCH(bool, menuEnabled);
    QFETCH(bool, newEnabled);
    MainFixture f;
    frmMain& w = f.create();
    w.setSelectedCode(selected);
    // The list's enabled state is captured before SetBusy, to show that SetBusy leaves it alone.
    const bool listEnabled = f.c().lviMain->isEnabled();
    f.c().txtBox[1]->setText(QStringLiteral("kept"));
    w.SetBusy(busy);
    QCOMPARE(f.session.Busy, busy);
    QCOMPARE(f.c().cmdMenu->isEnabled(), menuEnabled);
    QCOMPARE(f.c().cmdExit->isEnabled(), menuEnabled);
    QCOMPARE(f.c().cmdNew->isEnabled(), newEnabled);
    // Nothing else is touched.
    QCOMPARE(f.c().lviMain->isEnabled(), listEnabled);
    QCOMPARE(f.c().txtBox[1]->text(), QStringLiteral("kept"));
    // Busy is shown through the disabled buttons only; no override cursor is left set.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestFrmMain::closeSession() {
    MainFixture f;
    frmMain& w = f.load();
    QVERIFY(f.session.SageConnected);
    QCOMPARE(f.userPanel(), QStringLiteral("MANAGER"));
    w.CloseSession();
    // The second call finds no session, so Disconnect is still counted only once.
    w.CloseSession();
    QCOMPARE(f.store->countOf(QStringLiteral("Disconnect")), 1);
    QVERIFY(!f.session.SageConnected);
    QCOMPARE(f.userPanel(), QString());
    // Without a session the component is not called, and panel 3 is still emptied.
    f.c().panel[2]->setText(QStringLiteral("left over"));
    w.CloseSession();
    QCOMPARE(f.store->countOf(QStringLiteral("Disconnect")), 1);
    QCOMPARE(f.userPanel(), QString());
}

void TestFrmMain::escape() {
    MainFixture f;
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QSignalSpy clicks(f.c().cmdExit, &QPushButton::clicked);

    w.SetBusy(true);
    // Escape while busy does nothing: Exit is not clicked and the window stays open.
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(clicks.count(), 0);
    QVERIFY(w.isVisible());

    w.SetBusy(false);
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(clicks.count(), 1);
    QTRY_VERIFY(!w.isVisible()); // "Exit" unloads the window
    QVERIFY(!f.session.MainWindowOpen);
    // After the unload the window holds no store.
    QVERIFY(!w.Store());
}

void TestFrmMain::globalOptionsShortcut() {
    MainFixture f;
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    // The log is cleared so that only windows opened by the shortcut are counted.
    f.windows.log.clear();

    w.SetBusy(true);
    // While busy, Ctrl+Shift+G opens nothing; when idle it opens only the Global window and leaves
    // the window idle afterwards.
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(f.windows.log.isEmpty());

    w.SetBusy(false);
    QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.windows.log, QStringList{QStringLiteral("Global")});
    QVERIFY(!f.session.Busy);
}

void TestFrmMain::loadOrder() {
    MainFixture f;
    // A real company folder for the name; the session runs on the in-memory company.
    const QString path = f.dir.filePath(QStringLiteral("acme"));
    QString error;
    // CreateCompany writes a company folder on disk whose name, "Acme Tables Ltd", the window must
    // show while loading.
    QVERIFY2(
        CreateCompany(path, QStringLiteral("Acme Tables Ltd"), 2, 2, QStringLiteral("12"), &error),
        qPrintable(error));
    f.session.SageDataPath = path;
    // The saved user code and password are the credentials used in the Connect call; the password
    // appears masked as "***" in the call log.
    QVERIFY(f.settings->Write(QStringLiteral("UserCode"), QStringLiteral("Alice")));
    QVERIFY(f.settings->Write(QStringLiteral("Password"), QStringLiteral("s3cret")));
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };

    frmMain& w = f.create();
    // State of the window at the moment the store is created, which happens partway through
    // Form_Load.
    struct Snapshot {
        bool visible, busy, open, connected;
        QString caption, company, user;
        int cobStkX, txtBox4X;
    } at{};
    // storesCreated ends at 1, so this hook runs once and the snapshot is taken once.
    f.onCreateStore = [&] {
        at = {w.isVisible(),           f.session.Busy,    f.session.MainWindowOpen,
              f.session.SageConnected, w.windowTitle(),   f.c().lblCompany->text(),
              f.session.SageUserCode,  f.c().cobStk->x(), f.c().txtBox[4]->x()};
    };
    w.Form_Load();

    // When the store is created, the window is already visible, busy and marked open but not yet
    // connected. The caption, company name and user are set, and the picker is already placed over
    // txtBox[4].
    QVERIFY(at.visible);
    QVERIFY(at.busy);
    QVERIFY(at.open);
    QVERIFY(!at.connected);
    QVERIFY(!at.caption.isEmpty());
    QCOMPARE(at.company, QStringLiteral("Acme Tables Ltd"));
    QCOMPARE(at.user, QStringLiteral("Alice"));
    QCOMPARE(at.cobStkX, at.txtBox4X);
    QCOMPARE(f.storesCreated, 1);

    // The session, then the list pass, then the first product.
    const QStringList log =
        f.store->callLog({"Connect", "GetSetupField", "StockCount", "StartStockScan", "FindStock"});
    QCOMPARE(log.first(), QStringLiteral("Connect(%1, Alice, ***)").arg(path));
    QCOMPARE(log.mid(1, 4),
             QStringList({"GetSetupField(STOCK_QTYDP)", "GetSetupField(STOCK_UNITDP)",
                          "StockCount()", "StartStockScan(, )"}));
    // P0001, the first of the three plain records, is the first product read after the list pass.
    QCOMPARE(log.at(5), QStringLiteral("FindStock(P0001)"));
    QVERIFY(!f.session.Busy);
    QVERIFY(f.c().cmdNew->isEnabled());
    QCOMPARE(w.SelectedCode(), QStringLiteral("P0001"));
    // The status bar reports the BOM count of the loaded product, here 0.
    QCOMPARE(f.status(), QStringLiteral("0 Bom Entries for P0001"));
    // The user panel shows the user code in upper case: "Alice" becomes "ALICE".
    QCOMPARE(f.userPanel(), QStringLiteral("ALICE"));
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(f.windows.log.isEmpty()); // nothing opened
}

void TestFrmMain::updateCheckAtLoad() {
    MainFixture f;
    // RunUpdateCheck makes Form_Load start the check; with deferStartNews set, the non-modal check
    // waits for deliverNews() to give its answer.
    f.session.RunUpdateCheck = true;
    f.session.NewVersionText = QStringLiteral("2.0.0");
    f.windows.deferStartNews = true;
    frmMain& w = f.create();
    bool redShown = false;
    QString statusThen;
    int storesThen = -1;
    // Records the red bulb, the status text and the number of stores created at the moment the
    // non-modal News window is opened.
    f.windows.onCall = [&](const QString& entry) {
        if (entry == QLatin1String("News")) {
            redShown = f.c().picBulbR->isVisible();
            statusThen = f.status();
            storesThen = f.storesCreated;
        }
    };
    w.Form_Load();
    QVERIFY(redShown);
    QCOMPARE(statusThen, QStringLiteral("Initialising RSS Version Check"));
    QCOMPARE(storesThen, 0); // the check starts before the component is created
    // The red bulb takes the yellow bulb's place.
    QCOMPARE(f.c().picBulbR->pos(), f.c().picBulbY->pos());
    QVERIFY(f.c().picBulbR->isVisible()); // until the check reports
    QVERIFY(f.c().picBulbY->isHidden());

    // The check ends while the window is idle: the yellow bulb and the About window.
    f.windows.deliverNews(true);
    QVERIFY(f.c().picBulbR->isHidden());
    QVERIFY(f.c().picBulbY->isVisible());
    QCOMPARE(f.c().picBulbY->toolTip(),
             QStringLiteral("A program update to 2.0.0 is available - Click the Bulb for details"));
    // The answer arrives while the window is idle, so About opens, and only once.
    QCOMPARE(f.windows.log.count(QStringLiteral("About")), 1);
}

void TestFrmMain::knownVersionWithoutCheck() {
    MainFixture f;
    // A version that is already known shows the yellow bulb at load without running a check.
    f.session.NewVersionText = QStringLiteral("1.5");
    f.load();
    QVERIFY(f.c().picBulbY->isVisible());
    QVERIFY(f.c().picBulbR->isHidden());
    QCOMPARE(f.c().picBulbY->toolTip(),
             QStringLiteral("A program update to 1.5 is available - Click the Bulb for details"));
    QVERIFY(!f.windows.log.contains(QStringLiteral("News")));

    // A second fixture with no known version shows neither bulb.
    MainFixture none;
    none.load();
    QVERIFY(none.c().picBulbY->isHidden());
    QVERIFY(none.c().picBulbR->isHidden());
}

void TestFrmMain::getRssExitWhileBusy() {
    MainFixture f;
    frmMain& w = f.load();
    // Set after load because GetRssExit builds the tooltip from it. While busy, the yellow bulb is
    // still shown but About is not opened.
    f.session.NewVersionText = QStringLiteral("3.1");
    w.SetBusy(true);
    w.GetRssExit(true);
    QVERIFY(f.c().picBulbY->isVisible());
    QVERIFY(!f.windows.log.contains(QStringLiteral("About")));
    // No update: only the red bulb goes; a yellow one already shown stays.
    f.c().picBulbR->show();
    w.GetRssExit(false);
    QVERIFY(f.c().picBulbR->isHidden());
    QVERIFY(f.c().picBulbY->isVisible());
}

void TestFrmMain::yellowBulb() {
    MainFixture f;
    f.session.NewVersionText = QStringLiteral("1.5");
    // With this default set, About follows the modal check that a bulb click runs.
    f.session.AboutAfterNewsDefault = true;
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Busy: the click is ignored.
    w.SetBusy(true);
    QTest::mouseClick(f.c().picBulbY, Qt::LeftButton);
    QVERIFY(f.windows.log.isEmpty());
    w.SetBusy(false);

    bool busyThen = false;
    bool redThen = false;
    bool yellowThen = true;
    // Records Busy and both bulbs as the modal check opens: busy, red bulb shown and yellow bulb
    // hidden.
    f.windows.onCall = [&](const QString& entry) {
        if (entry == QLatin1String("News(modal)")) {
            busyThen = f.session.Busy;
            redThen = f.c().picBulbR->isVisible();
            yellowThen = f.c().picBulbY->isVisible();
        }
    };
    // The modal check reports that an update is available.
    f.windows.newsResults.enqueue(true);
    QTest::mouseClick(f.c().picBulbY, Qt::LeftButton);
    QVERIFY(busyThen);
    QVERIFY(redThen);
    QVERIFY(!yellowThen);
    // The check's own report opened no About window (busy); AboutAfterNews did, once.
    QCOMPARE(f.windows.log, QStringList({"News(modal)", "About"}));
    QVERIFY(f.c().picBulbY->isVisible());
    QVERIFY(f.c().picBulbR->isHidden());
    QVERIFY(!f.session.Busy);
}

void TestFrmMain::menuButton() {
    MainFixture f;
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SetBusy(true);
    // Called directly while busy, the handler must not pop up the menu.
    w.cmdMenu_Click();
    QVERIFY(!f.c().mnuMenu->isVisible());
    w.SetBusy(false);
    QTest::mouseClick(f.c().cmdMenu, Qt::LeftButton);
    // QTRY waits for the popup; the menu is hidden again so it is not left open when the test
    // ends.
    QTRY_VERIFY(f.c().mnuMenu->isVisible());
    f.c().mnuMenu->hide();
}

void TestFrmMain::optionsReread() {
    MainFixture f;
    frmMain& w = f.load();
    bool busyThen = false;
    // The scripted Options window records Busy and saves changed options, as a user would.
    f.windows.options.enqueue([&] {
        busyThen = f.session.Busy;
        DuplicationOptions changed = f.settings->LoadOptions();
        changed.templatePrefix = QStringLiteral("TBL");
        changed.priceMultiplier = QStringLiteral("1.5");
        f.settings->SaveOptions(changed);
    });
    w.mnuOptions_Click();
    QVERIFY(busyThen);
    QVERIFY(!f.session.Busy);
    // Once the Options window has closed, the main window has read the options again: prefix "TBL"
    // and multiplier 1.5.
    QCOMPARE(w.options().templatePrefix, QStringLiteral("TBL"));
    QCOMPARE(w.Options().multiplier(), 1.5);
    QCOMPARE(f.windows.log, QStringList({"Options"}));
}

void TestFrmMain::menuWhileEditingAsksFirst_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("window"); // the secondary window the command opens, if any
    QTest::addColumn<bool>("yes");
    // Each row gives the menu caption for the row name, the action's object name and the secondary
    // window the command opens (empty for Refresh). Every command gets one Yes row and one No row.
    const char* rows[][3] = {{"Refresh", "mnuRefresh", ""},
                             {"Options", "mnuOptions", "Options"},
                             {"Sage Path", "mnuPath", "Path"},
                             {"User Name", "mnuUser", "Login"}};
    for (const auto& row : rows) {
        QTest::addRow("%s, Yes", row[0]) << row[1] << row[2] << true;
        QTest::addRow("%s, No", row[0]) << row[1] << row[2] << false;
    }
}

// A menu command used while a duplicate is being prepared asks first. Yes ends the edit as
// Cancel does, with nothing written, before the command does its own work; No keeps the edit
// as it was and the command does nothing.
void TestFrmMain::menuWhileEditingAsksFirst() {
    QFETCH(QString, command);
    QFETCH(QString, window);
    QFETCH(bool, yes);
    MainFixture f;
    // A is a kit with one component, B, at quantity 2; B costs 1.5.
    f.prepare = [](FakeStockData& s) {
        s.addRecord(QStringLiteral("A"),
                    {{QStringLiteral("DESCRIPTION"), QStringLiteral("Kit")},
                     {QStringLiteral("COMPONENT_CODE_1"), QStringLiteral("B")},
                     {QStringLiteral("COMPONENT_QTY_1"), QStringLiteral("2")}});
        s.addRecord(QStringLiteral("B"), {{QStringLiteral("DESCRIPTION"), QStringLiteral("Bolt")},
                                          {QStringLiteral("LAST_PURCHASE_PRICE"), "1.5"}});
    };
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const MainControls& c = f.c();
    // New starts the copy, which proposes the code A-001.
    c.cmdNew->click();
    QCOMPARE(c.cmdNew->text(), QStringLiteral("Save"));
    c.txtBox[1]->setText(QStringLiteral("Kit, changed"));
    c.txtBox[6]->setText(QStringLiteral("7"));
    // The typed quantity 7 appears in the BOM line as "7.00" before anything is saved.
    QCOMPARE(c.lviTran->topLevelItem(0)->text(1), QStringLiteral("7.00"));

    // The Options window changes the delimiter; the edit must be over by then.
    bool editingWhenShown = true;
    // Records whether the edit was still running when the command's window opened; the question's
    // own message box is skipped.
    f.windows.onCall = [&](const QString& entry) {
        if (!entry.startsWith(QLatin1String("Message:")))
            editingWhenShown = w.editor().IsEditing();
    };
    if (window == QLatin1String("Options")) {
        f.windows.options.enqueue([&] {
            DuplicationOptions changed = f.settings->LoadOptions();
            changed.suffixDelimiter = QStringLiteral("/");
            f.settings->SaveOptions(changed);
        });
    }
    f.windows.log.clear();
    // A single queued answer for the discard question.
    f.windows.answers.enqueue(yes ? AnswerYes : AnswerNo);
    // Calls are cleared so that the counts below cover only the command.
    f.store->clearCalls();
    QAction* action = w.findChild<QAction*>(command);
    QVERIFY(action);
    action->trigger();

    QCOMPARE(f.windows.messages.size(), 1);
    QCOMPARE(f.windows.messages[0].prompt,
             QStringLiteral("The copy being edited will be discarded. Continue?"));
    QCOMPARE(f.windows.messages[0].style, int(StyleQuestion));
    // Neither answer writes anything to the store.
    QCOMPARE(f.store->countOf(QStringLiteral("AddStock")), 0);
    QCOMPARE(f.store->countOf(QStringLiteral("PutStockField")), 0);
    QCOMPARE(f.store->countOf(QStringLiteral("BeginWrites")), 0);
    QVERIFY(!f.session.Busy);

    if (!yes) {
        QCOMPARE(f.windows.log, QStringList{QStringLiteral("Message:Duplicating Product")});
        // After No, the store is not called at all, not even by Refresh.
        QCOMPARE(f.store->calls().size(), 0);
        QCOMPARE(c.cmdNew->text(), QStringLiteral("Save"));
        QCOMPARE(c.cmdExit->text(), QStringLiteral("Cancel"));
        QVERIFY(w.ProductEditable());
        QVERIFY(!c.lviMain->isEnabled());
        QCOMPARE(c.txtBox[0]->text(), QStringLiteral("A-001"));
        QCOMPARE(c.txtBox[1]->text(), QStringLiteral("Kit, changed"));
        QVERIFY(!c.txtBox[1]->isReadOnly());
        QCOMPARE(c.lviTran->topLevelItem(0)->text(1), QStringLiteral("7.00"));
        // The edit goes on and saves what was typed.
        c.cmdNew->click();
        QCOMPARE(f.store->field(QStringLiteral("A-001"), QStringLiteral("DESCRIPTION")),
                 QStringLiteral("Kit, changed"));
        QCOMPARE(f.store->field(QStringLiteral("A-001"), QStringLiteral("COMPONENT_QTY_1")),
                 QStringLiteral("7"));
        return;
    }

    // After Yes, the command's window, where there is one, opened only after the edit had ended.
    if (!window.isEmpty()) {
        QVERIFY(f.windows.log.contains(window));
        QVERIFY(!editingWhenShown);
    }
    QCOMPARE(c.cmdNew->text(), QStringLiteral("New"));
    QCOMPARE(c.cmdExit->text(), QStringLiteral("Exit"));
    QVERIFY(!w.ProductEditable());
    QVERIFY(!w.BomEntryEditable());
    QVERIFY(c.lviMain->isEnabled());
    QVERIFY(c.txtBox[1]->isReadOnly());
    QVERIFY(c.txtBox[6]->isReadOnly());
    // The fields are back to the stored values: description "Kit" and quantity 2.
    QCOMPARE(c.txtBox[1]->text(), QStringLiteral("Kit"));
    QCOMPARE(c.lviTran->topLevelItem(0)->text(1), QStringLiteral("2.00"));

    // A fresh New works and proposes its code with the options in force now.
    c.cmdNew->click();
    QCOMPARE(c.cmdNew->text(), QStringLiteral("Save"));
    QCOMPARE(c.txtBox[0]->text(), window == QLatin1String("Options") ? QStringLiteral("A/001")
                                                                     : QStringLiteral("A-001"));
}

void TestFrmMain::keys_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("state"); // "browsing", "editing" or "busy"
    QTest::addColumn<QString>("outcome");
    const QKeySequence ctrlN(QStringLiteral("Ctrl+N")), ctrlS(QStringLiteral("Ctrl+S")),
        ctrlQ(QStringLiteral("Ctrl+Q")), f5(Qt::Key_F5), f1(Qt::Key_F1);
    // Each row gives the key, the state it is pressed in and the expected outcome: a copy started
    // or saved, the window closed, the list refreshed, Help opened, or nothing.
    QTest::newRow("Ctrl+N starts a copy") << ctrlN << "browsing"
                                          << "editing";
    QTest::newRow("Ctrl+N while editing") << ctrlN << "editing"
                                          << "nothing";
    QTest::newRow("Ctrl+N while busy") << ctrlN << "busy"
                                       << "nothing";
    QTest::newRow("Ctrl+S saves the copy") << ctrlS << "editing"
                                           << "saved";
    QTest::newRow("Ctrl+S while browsing") << ctrlS << "browsing"
                                           << "nothing";
    QTest::newRow("Ctrl+Q exits") << ctrlQ << "browsing"
                                  << "closed";
    QTest::newRow("Ctrl+Q while editing") << ctrlQ << "editing"
                                          << "nothing";
    QTest::newRow("Ctrl+Q while busy") << ctrlQ << "busy"
                                       << "nothing";
    QTest::newRow("F5 refreshes") << f5 << "browsing"
                                  << "refreshed";
    QTest::newRow("F5 while busy") << f5 << "busy"
                                   << "nothing";
    QTest::newRow("F1 opens Help") << f1 << "browsing"
                                   << "help";
    // F1 works while editing too; only busy blocks it.
    QTest::newRow("F1 while editing") << f1 << "editing"
                                      << "help";
    QTest::newRow("F1 while busy") << f1 << "busy"
                                   << "nothing";
}

// Each key does what its button or menu command does, and only when that could be used.
void TestFrmMain::keys() {
    QFETCH(QKeySequence, keys);
    QFETCH(QString, state);
    QFETCH(QString, outcome);
    MainFixture f;
    // Two plain records. P0001 is selected after load, so a saved copy is P0001-001.
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 2); };
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    const MainControls& c = f.c();
    if (state == QLatin1String("editing")) {
        c.cmdNew->click();
        // The description is changed so that a save can be seen in the store.
        c.txtBox[1]->setText(QStringLiteral("Keyed copy"));
    }
    if (state == QLatin1String("busy"))
        w.SetBusy(true);
    f.windows.log.clear();
    // Calls and log are cleared so that only what the key does is counted.
    f.store->clearCalls();

    QTest::keySequence(&w, keys);

    // Busy is set back so the window is idle again for the checks that follow.
    if (state == QLatin1String("busy"))
        w.SetBusy(false);
    QCOMPARE(f.store->countOf(QStringLiteral("AddStock")),
             outcome == QLatin1String("saved") ? 1 : 0);
    if (outcome == QLatin1String("saved"))
        QCOMPARE(f.store->field(QStringLiteral("P0001-001"), QStringLiteral("DESCRIPTION")),
                 QStringLiteral("Keyed copy"));
    QCOMPARE(f.store->countOf(QStringLiteral("StartStockScan")),
             outcome == QLatin1String("refreshed") ? 1 : 0);
    QCOMPARE(f.windows.log.contains(QStringLiteral("Help")), outcome == QLatin1String("help"));
    if (outcome == QLatin1String("closed")) {
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(!f.session.MainWindowOpen);
        return;
    }
    QVERIFY(w.isVisible());
    // Editing goes on if the key started a copy, or if a copy was already open and the key did not
    // save it.
    const bool editing = outcome == QLatin1String("editing") ||
                         (state == QLatin1String("editing") && outcome != QLatin1String("saved"));
    QCOMPARE(w.editor().IsEditing(), editing);
    QVERIFY(!f.session.Busy);
}

// Every control a screen reader can reach is named by what a sighted user reads next to it.
void TestFrmMain::accessibleNames() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 1); };
    frmMain& w = f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Reads the name through the accessibility interface, as a screen reader does; gives an empty
    // string when the widget has no interface.
    const auto name = [](QWidget* widget) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        return a ? a->text(QAccessible::Name) : QString();
    };
    const auto description = [](QWidget* widget) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        return a ? a->text(QAccessible::Description) : QString();
    };
    const MainControls& c = f.c();
    const char* captions[9] = {"Stock Code",  "Description", "Cost Price",
                               "Sales Price", "Stock Code",  "Description",
                               "Quantity",    "Cost Price",  "Total Price"};
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(name(c.txtBox[static_cast<std::size_t>(i)]), QLatin1String(captions[i]));
        // The first four boxes are described by the Product Details frame, the other five by the
        // BOM Entry Details frame.
        QCOMPARE(description(c.txtBox[static_cast<std::size_t>(i)]),
                 i < 4 ? QStringLiteral("Product Details") : QStringLiteral("BOM Entry Details"));
    }
    QCOMPARE(name(c.lviMain), QStringLiteral("Products"));
    QCOMPARE(name(c.lviTran), QStringLiteral("Bill of materials"));
    QCOMPARE(name(c.rtbMemo), QStringLiteral("Notes"));
    // On Linux a combo box is read by its entry; its own name is kept for the other platforms.
    QCOMPARE(c.cobStk->accessibleName(), QStringLiteral("Stock Code"));
    QVERIFY(!description(c.cobStk).isEmpty());
    QCOMPARE(name(c.cmdMenu), QStringLiteral("Menu"));
    QCOMPARE(name(c.cmdNew), QStringLiteral("New"));
    QCOMPARE(name(c.cmdExit), QStringLiteral("Exit"));
    // A button's name follows its caption.
    c.cmdNew->click();
    QCOMPARE(name(c.cmdNew), QStringLiteral("Save"));
    QCOMPARE(name(c.cmdExit), QStringLiteral("Cancel"));
    // Cancel ends the copy before the secondary windows are checked.
    c.cmdExit->click();

    // And every control of the secondary windows.
    RealWindows real(f.session, *f.settings);
    QList<QWidget*> windows{&w};
    windows << real.Options() << real.Path() << real.Login() << real.Global() << real.Help()
            << real.About() << real.GetRss() << real.PleaseWait();
    for (QWidget* window : windows) {
        const QList<QWidget*> controls = window->findChildren<QWidget*>();
        for (QWidget* control : controls) {
            if (qobject_cast<QLabel*>(control))
                continue; // read as their own text
            // A control counts as reachable if it takes focus at all, or if it is a line edit,
            // item view or text edit, whatever its focus policy.
            const bool reached =
                control->focusPolicy() != Qt::NoFocus || qobject_cast<QLineEdit*>(control) ||
                qobject_cast<QAbstractItemView*>(control) || qobject_cast<QTextEdit*>(control);
            // Skipped: unreachable controls, controls of another window, children of scroll areas
            // such as viewports, scroll bars, headers, the parts inside a combo box, and widgets
            // without a parent.
            if (!reached || control->window() != window ||
                qobject_cast<QAbstractScrollArea*>(control->parentWidget()) ||
                control->inherits("QScrollBar") || control->inherits("QHeaderView") ||
                control->inherits("QComboBoxPrivateContainer") || !control->parentWidget() ||
                control->parentWidget()->inherits("QComboBox"))
                continue;
            // Combo boxes are checked by their own accessibleName; all other controls by the name
            // the interface reports.
            const QString said =
                qobject_cast<QComboBox*>(control) ? control->accessibleName() : name(control);
            const QString where = window->objectName() + QLatin1Char('.') + control->objectName() +
                                  QLatin1Char(' ') +
                                  QLatin1String(control->metaObject()->className());
            QVERIFY2(!said.isEmpty(), qPrintable(where + QStringLiteral(" has no name")));
            // A name equal to the object name means that no readable label was given.
            QVERIFY2(said != control->objectName(),
                     qPrintable(where + QStringLiteral(" is named by its object name")));
        }
    }
}

void TestFrmMain::helpAndAbout() {
    MainFixture f;
    frmMain& w = f.load();
    bool busyInHelp = false;
    bool busyInAbout = false;
    // The scripted Help and About windows record Busy while they are open.
    f.windows.helps.enqueue([&] { busyInHelp = f.session.Busy; });
    f.windows.abouts.enqueue([&] { busyInAbout = f.session.Busy; });
    f.c().mnuHelp->trigger();
    f.c().mnuAbout->trigger();
    QVERIFY(busyInHelp);
    QVERIFY(busyInAbout);
    QVERIFY(!f.session.Busy);
    QCOMPARE(f.windows.log, QStringList({"Help", "About"}));
    QVERIFY(w.isVisible());
    // Neither Help nor About ends the program.
    QCOMPARE(f.programEnds, 0);
}

// The recost window is opened through the seam on the session's store, with the company's
// decimals and the options' multiplier; the main window is busy meanwhile, and a product is
// read again once costs were written.
void TestFrmMain::recostFromTheMenu() {
    MainFixture f;
    DuplicationOptions options = DuplicationOptions::defaults();
    options.priceMultiplier = QStringLiteral("1.5");
    QVERIFY(f.settings->SaveOptions(options));
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 3); };
    frmMain& w = f.load();
    bool busy = false;
    RecostSettings seen;
    StockDataComponent* seenStore = nullptr;
    f.windows.recosts.enqueue([&](StockDataComponent& store, const RecostSettings& settings, bool) {
        busy = f.session.Busy;
        seen = settings;
        seenStore = &store;
        return true;
    });
    const int finds = f.store->countOf(QStringLiteral("FindStock"));
    f.c().mnuRecost->trigger();
    QVERIFY(f.windows.log.contains(QStringLiteral("Recost")));
    QVERIFY(busy);
    QVERIFY(!f.session.Busy);
    QCOMPARE(seenStore, w.Store());
    QCOMPARE(seen.multiplier, 1.5);
    QCOMPARE(seen.unitDecimals, w.UnitDecimals());
    QCOMPARE(seen.maxSlots, f.session.maxBomComponents());
    QVERIFY(f.store->countOf(QStringLiteral("FindStock")) > finds);

    // Cancelled (nothing written): the product is not read again.
    f.windows.recosts.enqueue(
        [](StockDataComponent&, const RecostSettings&, bool) { return false; });
    const int before = f.store->countOf(QStringLiteral("FindStock"));
    f.c().mnuRecost->trigger();
    QCOMPARE(f.store->countOf(QStringLiteral("FindStock")), before);
}

void TestFrmMain::closeAfterAbout() {
    MainFixture f;
    frmMain& w = f.load();
    // The scripted About window asks for the program to close after it.
    f.windows.abouts.enqueue([&] { f.session.CloseAfterAbout = true; });
    w.mnuAbout_Click();
    // Everything is shut down once: disconnected, store released, window closed, session flags
    // cleared and the program ended.
    QCOMPARE(f.store->countOf(QStringLiteral("Disconnect")), 1);
    QCOMPARE(f.storesReleased, 1);
    QVERIFY(!w.Store());
    QVERIFY(!f.session.MainWindowOpen);
    QVERIFY(!f.session.SageConnected);
    QCOMPARE(f.programEnds, 1);
}

void TestFrmMain::unload() {
    MainFixture f;
    frmMain& w = f.load();
    QVERIFY(f.session.MainWindowOpen);
    QVERIFY(w.close()); // never asks
    QVERIFY(!f.session.MainWindowOpen);
    QVERIFY(!f.session.SageConnected);
    QCOMPARE(f.store->countOf(QStringLiteral("Disconnect")), 1);
    QCOMPARE(f.storesReleased, 1);
    QVERIFY(!w.Store());
    QCOMPARE(f.userPanel(), QString());
    // The unload runs once.
    w.Form_Unload();
    QCOMPARE(f.store->countOf(QStringLiteral("Disconnect")), 1);
}

void TestFrmMain::closeDuringOperationWaits() {
    MainFixture f;
    f.prepare = [](FakeStockData& s) { MainFixture::addPlainRecords(s, 2); };
    frmMain& w = f.load();
    // The product view asks for a login (no session); the user closes the main window
    // from there. The close waits until the product load has ended.
    w.CloseSession();
    w.setSelectedCode(QStringLiteral("P0002"));
    // The first Connect fails, so loading the product opens the login window.
    f.store->failCall(QStringLiteral("Connect"), 1, QStringLiteral("Invalid password"));
    bool storeDuringLogin = false;
    // The scripted login closes the main window, records whether the store still exists at that
    // moment, and then cancels.
    f.windows.logins.enqueue([&] {
        w.close();
        storeDuringLogin = w.Store() != nullptr;
        f.session.LoginCancelled = true;
    });
    w.LoadProduct();
    // The store was kept while the login was still running.
    QVERIFY(storeDuringLogin);
    // With the login cancelled, the product description shows the not-connected text.
    QCOMPARE(f.c().txtBox[1]->text(), QStringLiteral("Not Connected to Sage"));
    QVERIFY(!f.session.Busy);
    // The close completes after the load has returned, and the store is released with it.
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(!w.Store());
    QVERIFY(!f.session.MainWindowOpen);
}

QTEST_MAIN(TestFrmMain)
#include "test_frmmain.moc"
