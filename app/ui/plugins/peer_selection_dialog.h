#pragma once
// The peer picker of a plugin's "select_peers" request: the recent peers, one row each, on the
// dialogs of the window's global bundle. A tap chooses a peer or takes the choice back; the rows
// show which are chosen and in which order. OK (or Enter) hands the chosen ids, in the order they
// were chosen, to the request once and closes the picker; Cancel (or Escape) closes it without
// an answer.

#include "models/plugins/native_ui_handler.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

class WindowContext;

// One row of the picker: the peer's platform picture and its alias, else its id.
class PeerSelectionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    explicit PeerSelectionRow(RecentPeer peer, QWidget* parent = nullptr);
    const RecentPeer& peer() const { return _peer; }
    // 0: not chosen; else the place in the choice order, from 1.
    void setChoice(int place);
    int choice() const { return _place; }
    QSize sizeHint() const override { return {420, kHeight}; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    RecentPeer _peer;
    int _place = 0;
    bool _hover = false;
};

// Shows the picker; `submit` gets the chosen ids when the user confirms.
void showPeerSelectionDialog(WindowContext& ctx, QList<RecentPeer> peers, std::function<void(QStringList)> submit);

// Makes the picker above the one the window's native interface requests use.
void installPeerPicker(WindowContext& ctx);
