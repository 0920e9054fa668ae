#pragma once

#include <QObject>

#include <functional>

// The space key is the emergency stop everywhere in the program: it presses no button, triggers no menu
// entry and does not wait for an open box. A text entry still types the space.
class KeyFilter : public QObject {
    Q_OBJECT

public:
    explicit KeyFilter(std::function<void()> on_space_press, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> on_space_press;
};
