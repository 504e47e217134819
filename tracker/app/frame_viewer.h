#pragma once

#include "frame_view_geometry.h"

#include <QImage>
#include <QObject>
#include <QPoint>

class QBoxLayout;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;
class QToolButton;
class QWidget;

// The frame view of the main window. It shows the annotated frame whole ("Fit", shrunk when
// larger than the view) or pixel for pixel ("100 %"), zooms about the pointer with the mouse
// wheel, pans by dragging, draws a scale bar over the frame (in the view only, never in a
// saved file) and reports a click as the frame pixel under it.
class FrameViewer : public QObject {
    Q_OBJECT

public:
    // The view's viewport holds a 640 x 480 frame at 100 % until allowSmallerView(); the two mode
    // buttons are added to `buttons`.
    FrameViewer(QGraphicsView* view, QBoxLayout* buttons, QObject* parent);

    // From now on the view may be smaller than a whole 640 x 480 frame (which it then shows
    // shrunk), so that its window fits smaller screens and larger fonts.
    void allowSmallerView();

    // Shows the picture; the zoom stays unless the picture size changed, which fits it again.
    void showPicture(const QImage& picture);
    // The scale bar for frames of this calibration; none when it is not positive.
    void showScaleBar(double micronsPerPixel);

    kestrin::FrameViewGeometry geometry() const;
    bool fitting() const { return mode_ == Mode::Fit; }

signals:
    // A click (press and release without dragging) on frame pixel (x, y).
    void framePixelClicked(int x, int y);
    // The scale at which the frame is shown changed.
    void scaleChanged(double scale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Mode { Fit, ActualSize, Zoomed };
    void setMode(Mode mode);
    void applyScale(double scale);
    void zoomAbout(QPoint viewportPoint, int angleDelta);
    void placeScaleBar();

    QGraphicsView* view_;
    QWidget* viewport_;
    QGraphicsScene* scene_;
    QGraphicsPixmapItem* picture_;
    QGraphicsRectItem* bar_;
    QGraphicsSimpleTextItem* caption_;
    QToolButton* fit_;
    QToolButton* actualSize_;
    Mode mode_ = Mode::Fit;
    QSize pictureSize_;
    double micronsPerPixel_ = 0.0;
    QPoint pressedAt_;
    bool pressed_ = false;
};
