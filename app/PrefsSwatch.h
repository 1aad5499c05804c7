#pragma once
// A colour swatch of the preferences dialog: a lowered panel that keeps a raw colour value (system
// colours included) and reports double clicks.
#include "platform/base/Types.h"

#include <QFrame>

class TColorSwatch : public QFrame {
    Q_OBJECT
public:
    explicit TColorSwatch(QWidget* parent = nullptr);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TColor color_ = clWhite;
};
