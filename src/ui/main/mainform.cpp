/*
 * Builds the main window's controls and places them in twips, converting to pixels at each
 * placement. BuildMainControls creates every widget as a child of the window or of its frames,
 * picButtons and status bar, so Qt's parent hierarchy owns them and the returned MainControls only
 * points at them. The nine product and BOM entry fields come from the kFields table, which is
 * indexed like FieldBoxIndex. ApplyLayout later moves and resizes part of the controls from a
 * MainLayout and keeps the positions and heights it is not given. The small helpers set fonts, a
 * field's open or read-only state, and progress without an immediate repaint.
 */
#include "mainform.h"

#include "colours.h"
#include "fieldbox.h"
#include "listitems.h"
#include "mainicons.h"
#include "windows/accessiblenames.h"
#include "windows/plaintext.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTreeWidget>

namespace replikat {
namespace {

// One row per txtBox index. frame chooses the group box, kind becomes the label's "tag" property,
// and top and width are twips inside that frame; every field sits at left 1320 with height 285.
struct FieldDefinition {
    int frame; // 0 fraProd, 1 fraBom
    const char* caption;
    const char* kind;
    int top;
    int width;
    int maxLength; // 0: none
    bool editable;
};

// The order must match FieldBoxIndex. The BOM entry Stock Code is 1335 wide, so it ends at 1320 +
// 1335 = 2655 twips, before cobStk at 2880 in the same frame; the other fields are 3375 wide.
const FieldDefinition kFields[9] = {
    {0, "Stock Code", "cod", 360, 3375, 30, false},
    {0, "Description", "txt", 720, 3375, 60, true},
    {0, "Cost Price", "amt", 1080, 3375, 0, false},
    {0, "Sales Price", "amt", 1440, 3375, 0, true},
    {1, "Stock Code", "cod", 360, 1335, 30, false},
    {1, "Description", "txt", 720, 3375, 60, false},
    {1, "Quantity", "qty", 1080, 3375, 0, true},
    {1, "Cost Price", "amt", 1440, 3375, 0, false},
    {1, "Total Price", "amt", 1800, 3375, 0, false},
};

// Every twip value in this file converts to pixels through this one call.
int px(double twips) {
    return TwipsToPixels(twips);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    // The company name and status texts come from outside: never HTML.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A label that sizes itself to its caption, placed at Left/Top in twips.
void placeAutoSized(QLabel* label, double left, double top) {
    // adjustSize measures the caption in the label's current font, so callers set the font before
    // this call, as lblCoy and the field labels do.
    label->adjustSize();
    label->move(px(left), px(top));
}

QTreeWidget* makeList(QWidget* parent, const char* name, const QStringList& headers,
                      const QList<int>& widths) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(name));
    // A flat list: no root decoration, whole-row single selection and rows of one height.
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own sorting stays off, so rows keep the order in which they are inserted.
    list->setSortingEnabled(false);
    list->setColumnCount(static_cast<int>(headers.size()));
    list->setHeaderLabels(headers);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    // Widths are in twips; columns beyond the given widths keep their default width.
    for (int i = 0; i < widths.size(); ++i)
        list->setColumnWidth(i, px(widths[i]));
    // Item tips hold descriptions from the company.
    ShowItemToolTipsAsPlainText(list);
    return list;
}

} // namespace

QFont WindowFont() {
    QFont font;
    // The families are tried in order; the style hint picks a sans-serif face when none of them is
    // installed.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    return font;
}

QFont LabelFont() {
    QFont font = WindowFont();
    font.setBold(true);
    return font;
}

void MoveProgress(QProgressBar* bar, int value) {
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

void SetTwipsGeometry(QWidget* widget, double left, double top, double width, double height) {
    // A null widget is ignored.
    if (widget)
        widget->setGeometry(px(left), px(top), px(width), px(height));
}

void SetFieldOpen(QWidget* field, bool open) {
    if (!field)
        return;
    // Only line and text edits can be locked; any other widget still gets the colour and the focus
    // policy.
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setReadOnly(!open);
    else if (auto* text = qobject_cast<QTextEdit*>(field))
        text->setReadOnly(!open);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, open ? OpenColour : ReadOnlyColour);
    field->setPalette(palette);
    // ClickFocus keeps a read-only field out of the tab chain while it can still take focus by a
    // click.
    field->setFocusPolicy(open ? Qt::StrongFocus : Qt::ClickFocus);
}

MainControls BuildMainControls(QWidget* window) {
    MainControls c;
    c.window = window;
    const QFont labelFont = LabelFont();

    c.lblCoy = makeLabel(window, "lblCoy", QStringLiteral("Company"));
    c.lblCoy->setFont(labelFont);
    placeAutoSized(c.lblCoy, 120, 195);

    c.lblCompany = makeLabel(window, "lblCompany", QString());
    c.lblCompany->setFrameStyle(QFrame::Box | QFrame::Plain);
    c.lblCompany->setLineWidth(1);
    // A QLabel paints its palette's Window colour only with autoFillBackground on, so without it
    // the read-only colour would not show.
    c.lblCompany->setAutoFillBackground(true);
    {
        QPalette palette = c.lblCompany->palette();
        palette.setColor(QPalette::Window, ReadOnlyColour);
        c.lblCompany->setPalette(palette);
    }
    SetTwipsGeometry(c.lblCompany, 960, 135, 5295, 315);

    c.picButtons = new QWidget(window);
    c.picButtons->setObjectName(QStringLiteral("picButtons"));
    // The buttons and bulbs are children of picButtons, so their coordinates below are relative to
    // it and moving picButtons in ApplyLayout moves them all.
    SetTwipsGeometry(c.picButtons, 6480, 60, 3255, 480);

    auto makeButton = [&](const char* name, const QString& caption, double left) {
        auto* button = new QPushButton(caption, c.picButtons);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        SetTwipsGeometry(button, left, 60, 855, 360);
        return button;
    };
    c.cmdMenu = makeButton("cmdMenu", QStringLiteral("Menu"), 480);
    c.cmdNew = makeButton("cmdNew", QStringLiteral("New"), 1440);
    c.cmdNew->setEnabled(false);
    c.cmdExit = makeButton("cmdExit", QStringLiteral("Exit"), 2400);

    // Both bulbs start hidden. Only the yellow one gets a pointing cursor, matching frmMain's
    // picBulbY_Click; the red one carries a tooltip instead.
    c.picBulbY = makeLabel(c.picButtons, "picBulbY", QString());
    c.picBulbY->setPixmap(YellowBulb());
    c.picBulbY->setAlignment(Qt::AlignCenter);
    SetTwipsGeometry(c.picBulbY, 0, 0, 480, 480);
    c.picBulbY->setCursor(Qt::PointingHandCursor);
    c.picBulbY->hide();
    c.picBulbR = makeLabel(c.picButtons, "picBulbR", QString());
    c.picBulbR->setPixmap(RedBulb());
    c.picBulbR->setAlignment(Qt::AlignCenter);
    c.picBulbR->setToolTip(QStringLiteral("Checking RSS feed for update"));
    SetTwipsGeometry(c.picBulbR, 1140, 0, 480, 480);
    c.picBulbR->hide();

    c.lviMain = makeList(window, "lviMain",
                         {QStringLiteral("Product"), QStringLiteral("Description")}, {1440, 2880});
    // Only lviMain's header takes clicks; lviTran's is made unclickable below.
    c.lviMain->header()->setSectionsClickable(true);
    SetTwipsGeometry(c.lviMain, 120, 600, 4935, 3735);

    c.lviTran = makeList(window, "lviTran",
                         {QStringLiteral("BOM Product"), QStringLiteral("Qty"),
                          QStringLiteral("Cost"), QStringLiteral("Total")},
                         {720, 720, 720, 720});
    // Columns 1..3 hold numbers, so their headers are right-aligned while column 0 stays left.
    for (int column = 1; column <= 3; ++column)
        c.lviTran->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    c.lviTran->header()->setSectionsClickable(false);
    c.lviTran->setFocusPolicy(Qt::ClickFocus); // no tab stop until a product has lines
    SetTwipsGeometry(c.lviTran, 120, 4440, 4935, 1935);

    auto makeFrame = [&](const char* name, const QString& caption, double top, double height) {
        auto* frame = new QGroupBox(caption, window);
        frame->setObjectName(QLatin1String(name));
        SetTwipsGeometry(frame, 5160, top, 4935, height);
        return frame;
    };
    c.fraProd = makeFrame("fraProd", QStringLiteral("Product Details"), 600, 1935);
    c.fraMemo = makeFrame("fraMemo", QStringLiteral("Notes"), 2640, 1695);
    c.fraBom = makeFrame("fraBom", QStringLiteral("BOM Entry Details"), 4440, 2295);

    for (int i = 0; i < 9; ++i) {
        const FieldDefinition& d = kFields[i];
        // Frame 0 is fraProd; any other value puts the field in fraBom.
        QGroupBox* frame = d.frame == 0 ? c.fraProd : c.fraBom;
        auto* box = new FieldBox(i, frame);
        box->setObjectName(QStringLiteral("txtBox_%1").arg(i));
        // A maxLength of 0 leaves the box's default limit in place.
        if (d.maxLength > 0)
            box->setMaxLength(d.maxLength);
        SetTwipsGeometry(box, 1320, d.top, d.width, 285);
        // Per the table, only Description and Sales Price of the product and only Quantity of the
        // BOM entry start open.
        SetFieldOpen(box, d.editable);
        c.txtBox[static_cast<std::size_t>(i)] = box;

        auto* label = new QLabel(QLatin1String(d.caption), frame);
        label->setObjectName(QStringLiteral("lblLabel_%1").arg(i));
        label->setTextFormat(Qt::PlainText);
        label->setProperty("tag", QLatin1String(d.kind));
        label->setFont(labelFont);
        label->setBuddy(box);
        // top + 45 lowers each label against its 285-high field: the first product label sits at
        // 405 twips beside a field at 360.
        placeAutoSized(label, 240, d.top + 45);
        c.lblLabel[static_cast<std::size_t>(i)] = label;
    }

    c.rtbMemo = new QTextEdit(c.fraMemo);
    c.rtbMemo->setObjectName(QStringLiteral("rtbMemo"));
    // Rich text is refused, so pasted content arrives as plain text.
    c.rtbMemo->setAcceptRichText(false);
    // Tab leaves the notes instead of inserting a tab character, so the tab order below can pass
    // through them.
    c.rtbMemo->setTabChangesFocus(true);
    SetTwipsGeometry(c.rtbMemo, 120, 240, 4695, 1335);

    c.cobStk = new QComboBox(c.fraBom);
    c.cobStk->setObjectName(QStringLiteral("cobStk"));
    c.cobStk->setEditable(false);
    // Sizing to tens of thousands of entries would cost more than filling them.
    c.cobStk->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The width comes from 8 characters rather than from the items; the popup shows up to 20 rows
    // before it scrolls.
    c.cobStk->setMinimumContentsLength(8);
    c.cobStk->setMaxVisibleItems(20);
    SetTwipsGeometry(c.cobStk, 2880, 345, 1815, 315);
    c.cobStk->hide();

    c.StatusBar = new QStatusBar(window);
    c.StatusBar->setObjectName(QStringLiteral("StatusBar"));
    c.StatusBar->setSizeGripEnabled(false);
    // Twips. Only the first panel is fixed; the middle one takes spare width with stretch 1 and at
    // least 1440, and the third stays at the right as a permanent widget.
    const int panelWidths[3] = {2280, 7245, 360};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(c.StatusBar);
        panel->setObjectName(QStringLiteral("panel_%1").arg(i + 1));
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i == 0) {
            panel->setFixedWidth(px(panelWidths[i]));
            c.StatusBar->addWidget(panel, 0);
        } else if (i == 1) {
            panel->setMinimumWidth(px(1440));
            c.StatusBar->addWidget(panel, 1);
        } else {
            // Grows with a user name longer than its starting width.
            panel->setMinimumWidth(px(panelWidths[i]));
            c.StatusBar->addPermanentWidget(panel, 0);
        }
        c.panel[static_cast<std::size_t>(i)] = panel;
    }
    SetTwipsGeometry(c.StatusBar, 0, 7275, 10215, 375);

    c.ProgressBar = new QProgressBar(window);
    c.ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    c.ProgressBar->setRange(0, 100);
    c.ProgressBar->setValue(0);
    c.ProgressBar->setTextVisible(false);
    // Left 60 plus width 2205 ends at 2265 twips, inside panel 1's 2280, so the bar covers that
    // panel only.
    SetTwipsGeometry(c.ProgressBar, 60, 7350, 2205, 255);
    c.ProgressBar->raise(); // lies over panel 1

    c.lblSize = makeLabel(window, "lblSize", QStringLiteral("X"));
    c.lblSize->setFrameStyle(QFrame::Box | QFrame::Plain);
    c.lblSize->setLineWidth(1);
    // The label is moved first, then sized to its "X" and its one-pixel box.
    c.lblSize->move(px(480), px(6720));
    c.lblSize->adjustSize();
    c.lblSize->hide();

    // The hidden top-level menu whose one item pops up from the Menu button.
    auto* mnuContext = new QMenu(QStringLiteral("Context"), window);
    mnuContext->setObjectName(QStringLiteral("mnuContext"));
    // mnuMenu is mnuContext's only submenu; mnuContext is not kept in MainControls and is
    // reachable only as mnuMenu's parent.
    c.mnuMenu = new QMenu(QStringLiteral("Menu"), mnuContext);
    c.mnuMenu->setObjectName(QStringLiteral("mnuMenu"));
    mnuContext->addMenu(c.mnuMenu);
    auto addItem = [&](const char* name, const QString& caption) {
        QAction* action = c.mnuMenu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    // The & before a letter marks that item's keyboard mnemonic.
    c.mnuRefresh = addItem("mnuRefresh", QStringLiteral("&Refresh"));
    c.mnuOptions = addItem("mnuOptions", QStringLiteral("&Options"));
    c.mnuPath = addItem("mnuPath", QStringLiteral("&Sage Path"));
    c.mnuUser = addItem("mnuUser", QStringLiteral("&User Name"));
    c.mnuAbout = addItem("mnuAbout", QStringLiteral("&About"));
    c.mnuHelp = addItem("mnuHelp", QStringLiteral("&Help"));
    c.mnuRecost = addItem("mnuRecost", QStringLiteral("Re&cost from BOM"));

    // What a screen reader says: what a sighted user reads next to each control. The fields
    // take their labels' captions, the frames' captions telling the two Stock Codes apart.
    c.lblCompany->setAccessibleName(QStringLiteral("Company"));
    c.lviMain->setAccessibleName(QStringLiteral("Products"));
    c.lviTran->setAccessibleName(QStringLiteral("Bill of materials"));
    c.rtbMemo->setAccessibleName(QStringLiteral("Notes"));
    c.cobStk->setAccessibleName(QStringLiteral("Stock Code"));
    c.cobStk->setAccessibleDescription(QStringLiteral("Pick the component of the new BOM line"));
    c.ProgressBar->setAccessibleName(QStringLiteral("Progress"));
    c.picBulbY->setAccessibleName(QStringLiteral("Program update available"));
    c.picBulbR->setAccessibleName(QStringLiteral("Checking for a program update"));
    // The panels are read as "Status 1".."Status 3", matching their object names panel_1..panel_3.
    for (int i = 0; i < 3; ++i)
        c.panel[static_cast<std::size_t>(i)]->setAccessibleName(
            QStringLiteral("Status %1").arg(i + 1));
    NameControlsForReaders(window);

    // Tab order: the lists, the buttons, the product fields, the notes, the BOM entry.
    QWidget* order[] = {c.lviMain,
                        c.lviTran,
                        c.cmdMenu,
                        c.cmdNew,
                        c.cmdExit,
                        c.txtBox[kCodeBox],
                        c.txtBox[kDescriptionBox],
                        c.txtBox[kCostPriceBox],
                        c.txtBox[kSalesPriceBox],
                        c.rtbMemo,
                        c.txtBox[kLineCodeBox],
                        c.cobStk,
                        c.txtBox[kLineDescriptionBox],
                        c.txtBox[kLineQtyBox],
                        c.txtBox[kLineCostBox],
                        c.txtBox[kLineTotalBox]};
    // Each step links two neighbouring entries, so the 16 controls give 15 links; a control added
    // to the chain must be placed in this array.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return c;
}

void ApplyLayout(const MainControls& c, const MainLayout& l) {
    // The y positions and some heights are read back from the widgets' current pixels times
    // kTwipsPerPixel, so SetTwipsGeometry converts them again and those dimensions stay as built;
    // only the values the layout supplies change.
    SetTwipsGeometry(c.picButtons, l.picButtonsLeft, c.picButtons->y() * kTwipsPerPixel,
                     l.picButtonsWidth, l.picButtonsHeight);
    SetTwipsGeometry(c.lblCompany, l.lblCompanyLeft, c.lblCompany->y() * kTwipsPerPixel,
                     l.lblCompanyWidth, c.lblCompany->height() * kTwipsPerPixel);
    SetTwipsGeometry(c.lviMain, l.lviMainLeft, l.lviMainTop, l.lviMainWidth, l.lviMainHeight);
    c.lviMain->setColumnWidth(0, px(l.mainColumn1));
    c.lviMain->setColumnWidth(1, px(l.mainColumn2));
    SetTwipsGeometry(c.fraProd, l.fraProdLeft, l.fraProdTop, l.fraProdWidth,
                     c.fraProd->height() * kTwipsPerPixel);
    for (std::size_t i = 0; i < c.txtBox.size(); ++i) {
        QWidget* box = c.txtBox[i];
        // Each field keeps its pixel height; only its width follows txtWidth, which is indexed
        // like txtBox.
        box->resize(px(l.txtWidth[i]), box->height());
    }
    c.cobStk->resize(px(l.cobStkWidth), c.cobStk->height());
    SetTwipsGeometry(c.fraBom, l.fraBomLeft, l.fraBomTop, l.fraBomWidth, l.fraBomHeight);
    SetTwipsGeometry(c.fraMemo, l.fraMemoLeft, l.fraMemoTop, l.fraMemoWidth, l.fraMemoHeight);
    c.rtbMemo->resize(px(l.rtbMemoWidth), px(l.rtbMemoHeight));
    // lviTran takes lviMain's left, so both lists share one left edge.
    SetTwipsGeometry(c.lviTran, l.lviMainLeft, l.lviTranTop, l.lviTranWidth, l.lviTranHeight);
    c.lviTran->setColumnWidth(0, px(l.tranColumn1));
    // tranColumns[0..2] set columns 1..3; column 0 comes from tranColumn1.
    for (int i = 0; i < 3; ++i)
        c.lviTran->setColumnWidth(i + 1, px(l.tranColumns[static_cast<std::size_t>(i)]));
    SetTwipsGeometry(c.ProgressBar, l.progressLeft, l.progressTop, l.progressWidth,
                     c.ProgressBar->height() * kTwipsPerPixel);
}

} // namespace replikat
