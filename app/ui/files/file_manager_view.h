#pragma once
// One pane of the file manager: this computer's or the peer's side of a file-transfer session.
// It shows where the pane is (breadcrumb, editable path or search field), lists the folder in
// three resizable, sortable columns, selects with the mouse and by typing, and offers the actions
// on the selection (send or receive, create a folder, delete, rename, hidden files, select all).
// The folder, its history, sorting and the selection belong to the pane's FileController; the
// pane decides how the user reaches them and when each is enabled.

#include "foundation/observable.h"
#include "models/files/file_controller.h"
#include "models/files/file_directory.h"
#include "ui/widgets/list_search.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class FileController;
class FileEntryList;
class FileListHeader;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class MenuButton;
class MenuEntryBase;

enum class LocationStatus { bread, pathLocation, fileSearchBar };

class FileManagerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 30;
    static constexpr int kHeaderHeight = 25;
    static constexpr double kColumnShare = 0.115;
    static constexpr qint64 kBreadScrollDelayMs = 200;
    static constexpr int kBreadScrollMs = 200;
    static constexpr QRgb kAccent = 0xFF0071FF;
    static constexpr QRgb kAccentFaded = 0xAA0071FF;
    // The peer version from which entries can be renamed.
    static constexpr const char* kRenameVersion = "1.3.0";

    // The drag of a pane's selection onto the other pane carries the source pane under this type.
    static QString entriesMimeType() { return QStringLiteral("application/x-pallisant-file-entries"); }

    FileManagerView(FileController& controller, FFI& ffi, QWidget* parent = nullptr);
    ~FileManagerView() override;

    FileController& controller() const { return *_controller; }
    bool isLocal() const;
    bool isWindows() const;

    Observable<LocationStatus> locationStatus{LocationStatus::bread};
    Observable<QString> searchText;
    Observable<double> nameWidth{0};
    Observable<double> modifiedWidth{0};
    Observable<double> sizeWidth{0};
    double minColumnWidth() const { return _minWidth; }

    // The listing as shown: filtered by the search text (case-sensitive) while it is not empty.
    QList<Entry> shownEntries() const;

    // Fits the column widths to the window's width: the first time 0.115 of it each, later scaled
    // by the change of the width.
    void fitColumns(double windowWidth);
    // A drag step on divider 0 (name | modified) or 1 (modified | size); ignored as a whole when
    // either column would end no wider than the minimum. True when applied.
    bool dragDivider(int divider, double dx);
    // A tap on a column header: a new column sorts ascending, the sort column flips.
    void onHeaderTap(SortBy column);

    // A primary click on an entry's name with the keys held then.
    void onNameClick(const Entry& entry, Qt::KeyboardModifiers modifiers);
    // A secondary click on an entry's name: the entry menu when it has an entry.
    void onNameSecondaryClick(const Entry& entry, QPoint globalPos);
    // Whether an entry's menu has its Rename entry (no drive, peer version 1.3.0 or newer).
    bool canRename(const Entry& entry) const;

    // Type-to-search with one typed character (what the list's key handler feeds).
    void typeAhead(const QString& character);
    void searchFor(const QString& text);
    void searchNext(const QString& text);

    // The breadcrumb: "This PC" alone for a Windows pane at "/", else one item per part.
    struct BreadItem {
        QString label;
        QString path;
        bool thisPC = false;
    };
    QList<BreadItem> breadItems() const;
    // The drop-down of the breadcrumb: the root, then (Windows panes) the drives read from "/".
    struct MenuEntry {
        QString label;
        QString path;
        bool thisPC = false;
        bool drive = false;
    };
    QCoro::Task<QList<MenuEntry>> breadMenuEntries();
    QCoro::Task<> openBreadMenu();

    // The location area's switch by a tap on it outside its controls.
    void toggleLocation();
    void onSearchButton();
    // Enter in the location field: opens the text as a path. When that fails, the field shows
    // the folder still listed again and the error line under it says why, until the pane lists
    // a folder again or the text is edited.
    void submitLocation(const QString& text);

    // Tool line actions.
    void sendSelection();
    void deleteSelection();
    void selectAll();
    void openCreateFolder();
    // The "More" menu, opened at a point of the screen: "Show Hidden Files", "Select All" and
    // "Unselect All", built from popup-menu entries.
    void showMoreMenu(QPoint globalPos);
    QList<std::shared_ptr<MenuEntryBase>> moreMenuEntries();
    // The create-folder check: an empty error means the folder was asked for.
    QString createFolder(const QString& name);

    // Access for the page and tests.
    QLineEdit* locationField() const { return _field; }
    QLabel* locationError() const { return _locationError; }
    QWidget* list() const;
    QWidget* header() const;
    QScrollArea* breadBar() const { return _breadScroll; }
    QWidget* transferButton() const;
    QWidget* deleteButton() const;
    // The list's vertical scroll offset in pixels.
    int listScroll() const;
    void setDoubleClickTime(qint64 ms) { _doubleClickMs = ms; }

Q_SIGNALS:
    void selectionShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildTitle();
    QWidget* buildNavigation();
    QWidget* buildTools();
    void rebuildBread();
    void refreshLocation();
    void refreshTools();
    void refreshList();
    void scheduleBreadScroll();
    void jumpTo(const Entry& entry);
    void clearSelection();
    QCoro::Task<> openTypedPath(QString path);
    void showLocationError(const QString& path, const QString& why);
    void clearLocationError();
    QCoro::Task<> loadPlatform();
    qint64 doubleClickTime();
    QWidget* makeIcon(const QString& asset, int size, QColor color, int turns = 0) const;
    MenuButton* iconButton(const QString& tooltip, const QString& asset, std::function<void()> onPressed, int turns = 0);
    QColor iconColor() const;

    QPointer<FileController> _controller;
    QPointer<FFI> _ffi;
    TimeoutStringBuffer _typeAhead;
    double _minWidth = 0;
    std::optional<double> _lastWindowWidth;
    qint64 _lastClickMs;
    std::optional<Entry> _lastClicked;
    std::optional<qint64> _doubleClickMs;
    QString _platform;
    // The listing as the pane last rebuilt it as a whole; type-to-search runs over it.
    QList<Entry> _searchListing;

    QLabel* _platformIcon = nullptr;
    QLabel* _title = nullptr;
    QWidget* _locationArea = nullptr;
    QStackedWidget* _locationStack = nullptr;
    QScrollArea* _breadScroll = nullptr;
    QWidget* _breadContent = nullptr;
    QLineEdit* _field = nullptr;
    QLabel* _fieldIcon = nullptr;
    QLabel* _locationError = nullptr;
    QWidget* _searchSlot = nullptr;
    QWidget* _searchButton = nullptr;
    QWidget* _clearButton = nullptr;
    QWidget* _inertButton = nullptr;
    MenuButton* _deleteButton = nullptr;
    class TransferButton* _transfer = nullptr;
    FileListHeader* _header = nullptr;
    FileEntryList* _list = nullptr;
    QVariantAnimation* _breadAnimation = nullptr;
    QList<MenuButton*> _iconButtons;
    QMetaObject::Connection _focusConnection;
};
