#pragma once

#include <QColor>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace dyx::ui {

/// A framed box drawn with two line colours: the first outside, the second one pixel in,
/// so the frame looks cut into the panel. It never takes the mouse from what it frames.
class FramedBox final : public QWidget {
public:
    FramedBox(QWidget* parent, QColor outer, QColor inner) : QWidget(parent), outer_(outer), inner_(inner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(outer_);
        p.drawRect(rect().adjusted(0, 0, -2, -2));
        p.setPen(inner_);
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }

private:
    QColor outer_, inner_;
};

/// Text in relief: the light colour up and left of it, the shadow down and right.
class RaisedText final : public QWidget {
public:
    RaisedText(QWidget* parent, QString text, QColor face, QColor light, QColor shadow)
        : QWidget(parent), text_(std::move(text)), face_(face), light_(light), shadow_(shadow) {
        setAccessibleName(text_);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(light_);
        p.drawText(rect().translated(-1, -1), Qt::AlignCenter, text_);
        p.setPen(shadow_);
        p.drawText(rect().translated(1, 1), Qt::AlignCenter, text_);
        p.setPen(face_);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor face_, light_, shadow_;
};

} // namespace dyx::ui
