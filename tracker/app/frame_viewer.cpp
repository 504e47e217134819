/*
 * Shows frames in a QGraphicsView whose scene is measured in frame pixels, so the view's scale is
 * screen pixels per frame pixel. The buttons, a new picture size and a resize while fitting go
 * through setMode(), the wheel through zoomAbout(), and both end in applyScale(), which announces
 * a changed scale. Mouse and resize events arrive by an event filter on the viewport. The scale
 * bar depends on picture size and calibration, so a change of either places it again.
 */
#include "frame_viewer.h"

#include <QApplication>
#include <QBoxLayout>
#include <QBrush>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPen>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {

const QSize kShownWhole(640, 480);
const QSize kSmallestView(320, 240);
constexpr double kBarMargin = 10.0;
constexpr double kBarHeight = 4.0;

QToolButton* modeButton(const QString& text, const QString& name, const QString& tip) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setCheckable(true);
    button->setAutoRaise(false);
    return button;
}

} // namespace

FrameViewer::FrameViewer(QGraphicsView* view, QBoxLayout* buttons, QObject* parent)
    : QObject(parent), view_(view), scene_(new QGraphicsScene(this)) {
    view_->setScene(scene_);
    picture_ = scene_->addPixmap(QPixmap());
    bar_ = scene_->addRect(QRectF(), QPen(Qt::black), QBrush(Qt::white));
    caption_ = scene_->addSimpleText(QString());
    caption_->setBrush(Qt::white);
    caption_->setPen(QPen(Qt::black, 0.5));
    for (QGraphicsItem* item :
         {static_cast<QGraphicsItem*>(bar_), static_cast<QGraphicsItem*>(caption_)}) {
        item->setZValue(1);
        item->setVisible(false);
    }

    // The border takes room on both sides: with a border of 1 the widget needs 642 x 482 for a 640
    // x 480 viewport.
    const int frame = 2 * view_->frameWidth();
    view_->setMinimumSize(kShownWhole.width() + frame, kShownWhole.height() + frame);
    view_->setDragMode(QGraphicsView::ScrollHandDrag);
    // The view must not scroll by itself when the scale changes: zoomAbout() works out the
    // scrolling from the positions before and after.
    view_->setTransformationAnchor(QGraphicsView::NoAnchor);
    viewport_ = view_->viewport();
    viewport_->installEventFilter(this);

    fit_ = modeButton(tr("Fit"), "frameFit", tr("Show the whole frame"));
    actualSize_ =
        modeButton(tr("100 %"), "frameActualSize", tr("One screen pixel per frame pixel"));
    buttons->addWidget(fit_);
    buttons->addWidget(actualSize_);
    connect(fit_, &QToolButton::clicked, this, [this] { setMode(Mode::Fit); });
    connect(actualSize_, &QToolButton::clicked, this, [this] { setMode(Mode::ActualSize); });
    setMode(Mode::Fit);
}

void FrameViewer::allowSmallerView() {
    const int frame = 2 * view_->frameWidth();
    view_->setMinimumSize(kSmallestView.width() + frame, kSmallestView.height() + frame);
}

void FrameViewer::showPicture(const QImage& picture) {
    picture_->setPixmap(QPixmap::fromImage(picture));
    if (picture.size() == pictureSize_)
        return;
    // Stored first, since placeScaleBar() and setMode() both read it. The scene rectangle is fixed
    // to the frame, so the overlay items cannot widen the scrolling range.
    pictureSize_ = picture.size();
    scene_->setSceneRect(QRectF(QPointF(0, 0), QSizeF(pictureSize_)));
    placeScaleBar();
    setMode(Mode::Fit);
}

void FrameViewer::showScaleBar(double micronsPerPixel) {
    micronsPerPixel_ = micronsPerPixel;
    placeScaleBar();
}

void FrameViewer::placeScaleBar() {
    const auto bar = kestrin::scaleBarFor(pictureSize_.width(), micronsPerPixel_);
    bar_->setVisible(bar.has_value());
    caption_->setVisible(bar.has_value());
    if (!bar)
        return;
    // For a frame 480 high, bottom is 470, the bar fills 466 to 470 and the caption ends at 464.
    // The caption's text is set before its position, because the position needs the height of the
    // new text.
    const double bottom = pictureSize_.height() - kBarMargin;
    bar_->setRect(kBarMargin, bottom - kBarHeight, bar->pixels, kBarHeight);
    caption_->setText(QString::fromStdString(bar->caption));
    caption_->setPos(kBarMargin, bottom - kBarHeight - 2 - caption_->boundingRect().height());
}

kestrin::FrameViewGeometry FrameViewer::geometry() const {
    // The origin is where the frame's upper-left corner falls in the viewport, with scrolling and
    // centring included. One factor is enough, as applyScale() scales both axes alike.
    const QPointF origin = view_->viewportTransform().map(QPointF(0, 0));
    return {view_->transform().m11(), origin.x(), origin.y()};
}

void FrameViewer::setMode(Mode mode) {
    mode_ = mode;
    // A click has already toggled the checkable button; setting both here keeps the active one
    // down when it is clicked again.
    fit_->setChecked(mode == Mode::Fit);
    actualSize_->setChecked(mode == Mode::ActualSize);
    if (mode == Mode::Fit)
        applyScale(kestrin::fitScale(pictureSize_.width(), pictureSize_.height(),
                                     view_->viewport()->width(), view_->viewport()->height()));
    else if (mode == Mode::ActualSize)
        applyScale(1.0);
}

void FrameViewer::applyScale(double scale) {
    const double before = view_->transform().m11();
    view_->setTransform(QTransform::fromScale(scale, scale));
    if (scale != before)
        emit scaleChanged(scale);
}

// The frame point under the pointer stays under it.
void FrameViewer::zoomAbout(QPoint viewportPoint, int angleDelta) {
    const QPointF anchor = view_->mapToScene(viewportPoint);
    // Fit mode is left before scaling: scroll bars that appear then resize the viewport, and the
    // event filter would fit the frame again and undo the zoom.
    mode_ = Mode::Zoomed;
    fit_->setChecked(false);
    actualSize_->setChecked(false);
    applyScale(kestrin::wheelZoom(geometry().scale, angleDelta));
    // If the point under a pointer at 100 is now at 125, the scroll bar moves on by 25 and brings
    // it back. Scroll bars stop at their range, so a frame smaller than the view stays centred.
    const QPoint moved = view_->mapFromScene(anchor) - viewportPoint;
    view_->horizontalScrollBar()->setValue(view_->horizontalScrollBar()->value() + moved.x());
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->value() + moved.y());
}

bool FrameViewer::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the stored pointer: the viewport also sends events while the view is
    // being destroyed, when the view can no longer be asked for it.
    if (watched != viewport_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() != 0)
            zoomAbout(wheel->position().toPoint(), wheel->angleDelta().y());
        return true;
    }
    case QEvent::Resize:
        if (mode_ == Mode::Fit)
            setMode(Mode::Fit);
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        pressed_ = mouse->button() == Qt::LeftButton;
        pressedAt_ = mouse->pos();
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Moving 3 right and 4 down counts as 7, still a click where the drag distance is 10.
        const bool click =
            pressed_ && mouse->button() == Qt::LeftButton &&
            (mouse->pos() - pressedAt_).manhattanLength() < QApplication::startDragDistance();
        pressed_ = false;
        if (!click)
            break;
        // The half steps to the centre of the screen pixel: at scale 1 and origin 0, position 5
        // becomes 5.5, inside frame pixel 5 and not on its edge. An empty result emits nothing.
        const auto pixel =
            kestrin::framePixelAt(geometry(), pictureSize_.width(), pictureSize_.height(),
                                  mouse->pos().x() + 0.5, mouse->pos().y() + 0.5);
        if (pixel)
            emit framePixelClicked(pixel->x, pixel->y);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
