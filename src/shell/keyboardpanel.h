#pragma once

#include <QWidget>

class QLabel;

namespace vd {

// The status bar's keyboard panel: "CAPS", "NUM" and "SCRL" drawn active or
// inactive by the state of their lock keys (read from the display server
// where it tells, X11), and "INS" or "OVR" for the program's insert mode,
// toggled by the Insert key.
class KeyboardStatePanel : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardStatePanel(QWidget *parent = nullptr);
    ~KeyboardStatePanel() override;

    bool capsLock() const { return m_caps; }
    bool numLock() const { return m_num; }
    bool scrollLock() const { return m_scroll; }
    bool insertMode() const { return m_insert; }
    void setInsertMode(bool on);
    // Reads the lock keys again (on X11; elsewhere they stay inactive).
    void refresh();
    // For tests and platforms without lock state: sets the shown state.
    void setLockState(bool caps, bool num, bool scroll);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QLabel *m_capsLabel, *m_numLabel, *m_scrollLabel, *m_insLabel;
    bool m_caps = false, m_num = false, m_scroll = false, m_insert = true;
};

} // namespace vd
