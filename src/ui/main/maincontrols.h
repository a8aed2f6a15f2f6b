#pragma once

#include <array>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QTreeWidget;
class QWidget;

namespace replikat {

class FieldBox;

// The fields of txtBox: the product (0..3) and the BOM entry (4..8).
enum FieldBoxIndex : int {
    kCodeBox = 0,
    kDescriptionBox = 1,
    kCostPriceBox = 2,
    kSalesPriceBox = 3,
    kLineCodeBox = 4,
    kLineDescriptionBox = 5,
    kLineQtyBox = 6,
    kLineCostBox = 7,
    kLineTotalBox = 8,
};

// The main window's controls, handed to the classes that own each subsystem's handlers
// (product list, BOM editor) so they work on the window without knowing how it is built.
// The control arrays are addressed by index 0..8; there is no index 9.
struct MainControls {
    QWidget* window = nullptr;

    QLabel* lblCoy = nullptr;
    QLabel* lblCompany = nullptr;
    QWidget* picButtons = nullptr;
    QPushButton* cmdMenu = nullptr;
    QPushButton* cmdNew = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* picBulbY = nullptr;
    QLabel* picBulbR = nullptr;

    QTreeWidget* lviMain = nullptr; // columns "Product", "Description"
    QTreeWidget* lviTran = nullptr; // columns "BOM Product", "Qty", "Cost", "Total"

    QGroupBox* fraProd = nullptr;
    QGroupBox* fraMemo = nullptr;
    QGroupBox* fraBom = nullptr;
    std::array<FieldBox*, 9> txtBox{};
    std::array<QLabel*, 9> lblLabel{}; // the label's tag ("cod", "txt", "qty", "amt") is its
                                       // dynamic property "tag"
    QTextEdit* rtbMemo = nullptr;
    QComboBox* cobStk = nullptr;

    QStatusBar* StatusBar = nullptr;
    std::array<QLabel*, 3> panel{}; // status panels 1..3 at index 0..2
    QProgressBar* ProgressBar = nullptr;
    QLabel* lblSize = nullptr; // never shown; measures texts in twips

    QMenu* mnuMenu = nullptr;
    QAction* mnuRefresh = nullptr;
    QAction* mnuOptions = nullptr;
    QAction* mnuPath = nullptr;
    QAction* mnuUser = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuRecost = nullptr; // after the six classic items
};

} // namespace replikat
