#pragma once

#include <QWidget>

class QLabel;

namespace vd {

// The typing mode of every text editor of the program: inserting, or
// overwriting the character after the cursor. Insert pressed in a text
// editor that accepts typing switches it. Line edits (also those of
// editable combo boxes and grid cells) overwrite by replacing the next
// character with the typed one; multi-line editors use their own overwrite
// mode. Watches the whole application while it exists.
class TypingMode : public QObject {
    Q_OBJECT
public:
    explicit TypingMode(QObject *parent = nullptr);
    ~TypingMode() override;

    bool overwrite() const { return m_overwrite; }
    void setOverwrite(bool on);

signals:
    void changed(bool overwrite);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_overwrite = false;
};

// The status bar's keyboard panel: "CAPS", "NUM" and "SCRL" drawn active or
// inactive by the state of their lock keys (read from the display server
// where it tells, X11), and "INS" or "OVR" for the text editors' typing
// mode, which the panel owns.
class KeyboardStatePanel : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardStatePanel(QWidget *parent = nullptr);
    ~KeyboardStatePanel() override;

    bool capsLock() const { return m_caps; }
    bool numLock() const { return m_num; }
    bool scrollLock() const { return m_scroll; }
    bool insertMode() const;
    void setInsertMode(bool on);
    TypingMode *typingMode() const { return m_typing; }
    // Reads the lock keys again (on X11; elsewhere they stay inactive).
    void refresh();
    // For tests and platforms without lock state: sets the shown state.
    void setLockState(bool caps, bool num, bool scroll);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QLabel *m_capsLabel, *m_numLabel, *m_scrollLabel, *m_insLabel;
    TypingMode *m_typing;
    bool m_caps = false, m_num = false, m_scroll = false;
};

} // namespace vd
