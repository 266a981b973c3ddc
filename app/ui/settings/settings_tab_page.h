#pragma once
// The page of one settings tab: it builds its cards from the stored options and builds them
// again, from scratch, whenever it is shown or a change asks for it, so every control shows what
// the core holds.

#include <QPointer>
#include <QWidget>
#include <memory>

class QVBoxLayout;
class WindowContext;

class SettingsTabPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTabPage(WindowContext& ctx, QWidget* parent = nullptr);

    // Throws the current cards away and builds new ones.
    void rebuild();
    // Whether the page is built again each time it is shown.
    virtual bool rebuildOnShow() const { return true; }
    WindowContext* context() const { return _ctx; }

Q_SIGNALS:
    void rebuilt();

protected:
    // Fills the page's column of cards.
    virtual void build(QVBoxLayout* column) = 0;
    QPointer<WindowContext> _ctx;

private:
    QPointer<QWidget> _content;
    std::unique_ptr<QWidget> _retired;  // never shown: holds thrown-away cards until deleted
};
