/*
 * Walks a tree of widgets and collects a line of text for every place where a widget leaves its
 * parent or is too small for its content. The walk goes depth first; a visited widget gets its
 * path from the root, then a geometry check against its parent, a height check, and the one
 * content check that fits its type. All checks append to the same list and change no widget, so an
 * empty list means that nothing was found. Sizes are the current ones, so the layout must be
 * settled before the call. A separate helper makes a font sized for a given screen resolution.
 */
#include "clipped_widgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTableView>
#include <QWidget>

namespace kestrin::testing {

namespace {

// "vPrincipal/ventana/grupoParametros/label_7"; unnamed widgets by their class.
QString objectPath(const QWidget& widget, const QWidget& root) {
    QString path;
    // Climbs from the widget to the root, putting names in front, so the path reads from the root
    // down; the root's own name is included.
    for (const QWidget* w = &widget; w; w = w->parentWidget()) {
        const QString name =
            w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
        path = path.isEmpty() ? name : name + "/" + path;
        if (w == &root)
            break;
    }
    return path;
}

// The leading space lets the result be appended to a description: 120 and 96 give " needs 120 px,
// has 96".
QString needs(int needed, int has) {
    return QString(" needs %1 px, has %2").arg(needed).arg(has);
}

// Children of a scroll area's viewport move as it scrolls: they may lie outside it.
bool isScrolledContent(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    if (!parent)
        return false;
    // Scrolled content is a child of the viewport, which is itself a child of the scroll area.
    // Comparing with viewport() keeps other children of the area, such as its scroll bars, under
    // the geometry check.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    return area && area->viewport() == parent;
}

void checkGeometry(const QWidget& widget, std::vector<QString>& problems, const QString& path) {
    const QWidget* parent = widget.parentWidget();
    if (!parent || isScrolledContent(widget))
        return;
    // The part inside the parent equals the whole geometry only when nothing sticks out. In a
    // parent of 100x50, a child at 90,10 of size 20x20 is cut to 10x20 and so reported.
    const QRect inside = widget.geometry() & parent->rect();
    if (inside != widget.geometry()) {
        const QRect g = widget.geometry();
        problems.push_back(path + QString(": geometry %1,%2 %3x%4 leaves its parent's %5x%6")
                                      .arg(g.x())
                                      .arg(g.y())
                                      .arg(g.width())
                                      .arg(g.height())
                                      .arg(parent->width())
                                      .arg(parent->height()));
    }
}

void checkLabel(const QLabel& label, std::vector<QString>& problems, const QString& path) {
    // A label with neither text nor picture has nothing to clip.
    if (label.text().isEmpty() && label.pixmap(Qt::ReturnByValue).isNull())
        return;
    const QString what = path + ": text \"" + label.text() + "\"";
    // A wrapping label may be narrower than its size hint, so only the height its text takes at
    // the present width counts.
    if (label.wordWrap()) {
        if (label.heightForWidth(label.width()) > label.height())
            problems.push_back(what + " is taller than the label");
        return;
    }
    // Width comes first and the height only if the width is enough, so a label yields at most one
    // line here.
    const QSize hint = label.sizeHint();
    if (hint.width() > label.width())
        problems.push_back(what + needs(hint.width(), label.width()));
    else if (hint.height() > label.height())
        problems.push_back(what + " is taller than the label");
}

// Push buttons are wider than their text by the style's margins and a minimum width, so
// their text is measured against the style's content rectangle instead of the size hint.
void checkButton(const QAbstractButton& button, std::vector<QString>& problems,
                 const QString& path) {
    if (button.text().isEmpty())
        return;
    int needed = 0;
    int has = button.width();
    if (qobject_cast<const QPushButton*>(&button)) {
        // The style works out the content rectangle from the option, which needs the button's size
        // and state; initFrom copies those.
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        has =
            button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
        needed = button.fontMetrics().horizontalAdvance(button.text());
        // The icon shares the content rectangle with the text: 40 px of text and a 16 px icon need
        // 60.
        if (!button.icon().isNull())
            needed += button.iconSize().width() + 4;
    } else {
        // Other buttons, such as check boxes, are compared by their size hint, which includes the
        // indicator, with the full width.
        needed = button.sizeHint().width();
    }
    if (needed > has)
        problems.push_back(path + ": text \"" + button.text() + "\"" + needs(needed, has));
}

// A line edit's text starts 2 px inside the style's content rectangle.
void checkLineEdit(const QLineEdit& edit, std::vector<QString>& problems, const QString& path) {
    if (edit.text().isEmpty())
        return;
    QStyleOptionFrame option;
    option.initFrom(&edit);
    // initFrom does not fill in the line width. It is set by hand, 0 for an edit without a frame,
    // so that the content rectangle leaves out just the frame that is there.
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    const QMargins margins = edit.textMargins();
    // The last 4 px are the 2 px inset on both sides: a content rectangle 100 px wide without text
    // margins leaves 96 for the text.
    const int has =
        edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).width() -
        margins.left() - margins.right() - 4;
    // The displayed text is measured, not the stored one, since the echo mode may show other
    // characters in its place.
    const int needed = edit.fontMetrics().horizontalAdvance(edit.displayText());
    if (needed > has)
        problems.push_back(path + ": text \"" + edit.text() + "\"" + needs(needed, has));
}

void checkGroupBox(const QGroupBox& box, std::vector<QString>& problems, const QString& path) {
    if (box.title().isEmpty())
        return;
    // The size hint would also cover the box's children, so the title alone is measured.
    const int needed = box.fontMetrics().horizontalAdvance(box.title());
    if (needed > box.width())
        problems.push_back(path + ": title \"" + box.title() + "\"" + needs(needed, box.width()));
}

void checkTabBar(const QTabBar& bar, std::vector<QString>& problems, const QString& path) {
    // A bar narrower than its hint cannot show all its tabs in full; it has to scroll them or
    // shorten their text.
    const int needed = bar.sizeHint().width();
    if (needed > bar.width())
        problems.push_back(path + ": tabs" + needs(needed, bar.width()));
}

// Qt's own measures: a column is as wide as it needs when it is at least the width
// resizeColumnToContents would give it (from the rows in view; the table's override is
// reached through the public base), a header section when it is at least its size hint.
void checkItemView(const QAbstractItemView& view, std::vector<QString>& problems,
                   const QString& path) {
    const auto* table = qobject_cast<const QTableView*>(&view);
    if (!table || !view.model())
        return;
    const QHeaderView* header = table->horizontalHeader();
    // Cells and header are tested separately, so one column can add two lines. With a width of 80,
    // cells that need 95 and a header that needs 90 are both reported.
    for (int column = 0; column < view.model()->columnCount(view.rootIndex()); ++column) {
        if (table->isColumnHidden(column))
            continue;
        const int width = table->columnWidth(column);
        const QString name = view.model()->headerData(column, Qt::Horizontal).toString();
        const int cells = view.sizeHintForColumn(column);
        if (cells > width)
            problems.push_back(path + QString(": column %1 (%2) cells").arg(column).arg(name) +
                               needs(cells, width));
        // A hidden header takes no part, as its labels are not drawn.
        if (header->isVisible() && header->sectionSizeHint(column) > width)
            problems.push_back(path + QString(": column %1 header \"%2\"").arg(column).arg(name) +
                               needs(header->sectionSizeHint(column), width));
    }
}

// Buttons, spin boxes and combo boxes lower than their frame and text need are squashed.
void checkHeight(const QWidget& widget, std::vector<QString>& problems, const QString& path) {
    if (!qobject_cast<const QAbstractButton*>(&widget) &&
        !qobject_cast<const QAbstractSpinBox*>(&widget) && !qobject_cast<const QComboBox*>(&widget))
        return;
    // The minimum hint is the limit here, so a widget that is merely lower than its preferred
    // height is not reported.
    const int needed = widget.minimumSizeHint().height();
    if (needed > widget.height())
        problems.push_back(
            path + QString(": height needs %1 px, has %2").arg(needed).arg(widget.height()));
}

void checkContent(const QWidget& widget, std::vector<QString>& problems, const QString& path) {
    checkHeight(widget, problems, path);
    // The first matching type decides, and at most one content check runs. The button case takes
    // in push buttons, check boxes and radio buttons; the item view case also receives header
    // views, which its check passes over because they are not tables.
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        checkLabel(*label, problems, path);
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        checkButton(*button, problems, path);
    else if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        checkLineEdit(*edit, problems, path);
    else if (const auto* box = qobject_cast<const QGroupBox*>(&widget))
        checkGroupBox(*box, problems, path);
    else if (const auto* bar = qobject_cast<const QTabBar*>(&widget))
        checkTabBar(*bar, problems, path);
    else if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget))
        checkItemView(*view, problems, path);
}

void walk(const QWidget& widget, const QWidget& root, std::vector<QString>& problems) {
    for (const QObject* object : widget.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // Windows such as dialogs are placed on the screen, not inside their parent. Visibility is
        // asked relative to the root, so the root itself need not be shown. A widget skipped here
        // takes its whole subtree with it.
        if (!child || child->isWindow() || !child->isVisibleTo(&root) || child->width() <= 0 ||
            child->height() <= 0)
            continue;
        const QString path = objectPath(*child, root);
        checkGeometry(*child, problems, path);
        checkContent(*child, problems, path);
        // The descent goes on even after a problem was found, so a widget's own lines come before
        // those of its children.
        walk(*child, root, problems);
    }
}

} // namespace

std::vector<QString> clippedWidgets(const QWidget& root) {
    std::vector<QString> problems;
    // Only descendants are checked: the root's own geometry and content are not.
    walk(root, root, problems);
    return problems;
}

QFont desktopFont(int dpi) {
    QFont font("Sans Serif", 9);
    if (dpi == 96)
        return font;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double platformDpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Scales the point size so that the text gets the pixel height it would have at the wanted
    // resolution. For 144 on a 96 dpi platform the size is 13.5 points, which is 18 px there, as 9
    // points are at 144 dpi.
    font.setPointSizeF(9.0 * dpi / platformDpi);
    return font;
}

} // namespace kestrin::testing
