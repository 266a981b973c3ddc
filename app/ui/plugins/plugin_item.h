#pragma once
// The views of plugin items: PluginItem draws the items of one plugin at one location (plain
// form on a settings card, menu form in the remote toolbar's display menu); LocationItem lists
// the plugins of one location. Both rebuild when their model notifies; a check box rebuilds
// when its option value changes.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class FFI;
class LocationModel;
class OptionModel;
class PluginModel;
class QVBoxLayout;
class WindowContext;
struct UiType;

class PluginItem : public QWidget {
    Q_OBJECT
public:
    PluginItem(WindowContext& ctx, QString pluginId, QString peerId, FFI* ffi, QString location,
               std::shared_ptr<PluginModel> pluginModel, bool isMenu, QWidget* parent = nullptr);

    const QString& pluginId() const { return _pluginId; }
    const QString& peerId() const { return _peerId; }

private:
    void rebuild();
    QWidget* element(const UiType& item);

    QPointer<WindowContext> _ctx;
    QString _pluginId;
    QString _peerId;
    QPointer<FFI> _ffi;
    QString _location;
    std::shared_ptr<PluginModel> _model;
    bool _isMenu;
    QVBoxLayout* _column;
};

class LocationItem : public QWidget {
    Q_OBJECT
public:
    LocationItem(WindowContext& ctx, QString peerId, FFI* ffi, QString location, std::shared_ptr<LocationModel> model,
                 bool isMenu, QWidget* parent = nullptr);

    // The remote toolbar's plugin entries for its display menu: an empty box while no plugin
    // described an item there, else the location's items in menu form for the tab's peer.
    static QWidget* createLocationItem(WindowContext& ctx, const QString& peerId, FFI* ffi);

private:
    void rebuild();

    QPointer<WindowContext> _ctx;
    QString _peerId;
    QPointer<FFI> _ffi;
    QString _location;
    std::shared_ptr<LocationModel> _model;
    bool _isMenu;
    QVBoxLayout* _column;
};

// A check box item of a menu: a check mark and the text; a click asks for the other state and
// leaves the menu open (the mark follows the option value the plugin sends back).
class PluginMenuCheckItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    static constexpr int kTextIndent = 16 + 16 + 8;  // margin, box, gap
    PluginMenuCheckItem(const QString& text, bool checked, QWidget* parent = nullptr);
    bool checked() const { return _checked; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void changeRequested(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString _text;
    bool _checked;
    bool _hover = false;
};
