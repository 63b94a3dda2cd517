/*
 * A card in the screens panel, standing either for a captured screen of a project or for a project
 * inside a group; the kind is fixed at construction. The card owns a popup menu whose actions emit
 * the card's signals. Delete asks the user first and emits only on Yes. While the menu is open the
 * menu button keeps an active style, and it returns to normal when the menu hides.
 */
#include "library/LibraryScreenWidget.h"

#include "platform/ProductName.h"
#include "widgets/MessageBox.h"

#include <QDebug>
#include <QMenu>

namespace {

// The normal style lights up only on hover or press, while the active style keeps that colour in
// every state, so the button stays lit while its menu is open.
const QString kMenuButtonNormal =
    QStringLiteral("QPushButton { background-color: rgb(38, 55, 85); border: none;"
                   " image: url(:/LibrayEditor/Resources/Library/dot_vertical_marker.svg); }"
                   "QPushButton:hover, QPushButton:pressed { background-color: rgb(38, 137, 193); }"
                   "QPushButton::menu-indicator { image: none; }");
const QString kMenuButtonActive = QStringLiteral(
    "QPushButton, QPushButton:hover, QPushButton:pressed { background-color: rgb(38, 137, 193); border: none;"
    " image: url(:/LibrayEditor/Resources/Library/dot_vertical_marker.svg); }"
    "QPushButton::menu-indicator { image: none; }");
const QString kMenuStyle = QStringLiteral(
    "QMenu { background-color: rgb(29, 35, 46); border: none; }"
    "QMenu::item { background-color: transparent; color: white; height: 48px; width: 154px; margin: 0px;"
    " padding-left: 24px; }"
    "QMenu::item:selected, QMenu::item:hover { background-color: #29af76; }"
    "QMenu::separator { height: 2px; background: rgb(43, 61, 93); margin-left: 10px; margin-right: 5px; }");

} // namespace

LibraryScreenWidget::LibraryScreenWidget(bool groupProject, QWidget *parent)
    : QWidget(parent), m_groupProject(groupProject), m_menu(new QMenu)
{
    setupUi(this);
    m_menu->setStyleSheet(kMenuStyle);
    setMenuButtonActive(false);

    // Group-project cards offer Duplicate and Delete; screen cards also put Replace in front of
    // them.
    if (m_groupProject) {
        connect(m_menu->addAction(QStringLiteral("Duplicate")), &QAction::triggered, this,
                &LibraryScreenWidget::duplicateProjectInGroup);
        m_menu->addSeparator();
        connect(m_menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this] {
            const auto answer = MessageBox::question(
                window(), kProductName,
                tr("Are you sure you want to delete the selected group project? This operation cannot be "
                   "reversed."));
            if (answer == QMessageBox::Yes)
                emit deleteProjectInGroup();
        });
    } else {
        connect(m_menu->addAction(QStringLiteral("Replace")), &QAction::triggered, this,
                &LibraryScreenWidget::recaptureScreen);
        connect(m_menu->addAction(QStringLiteral("Duplicate")), &QAction::triggered, this,
                &LibraryScreenWidget::duplicateScreen);
        m_menu->addSeparator();
        connect(m_menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this] {
            const auto answer = MessageBox::question(
                window(), kProductName,
                tr("Are you sure you want to delete the selected captured screen? This operation cannot be "
                   "reversed."));
            if (answer == QMessageBox::Yes)
                emit deleteScreen();
        });
    }
    connect(m_menu, &QMenu::aboutToHide, this, &LibraryScreenWidget::onHideMenu);
}

LibraryScreenWidget::~LibraryScreenWidget()
{
    delete m_menu;
}

void LibraryScreenWidget::setName(const QString &name)
{
    ui_labelName->setText(name);
}

void LibraryScreenWidget::setCreationDate(const QString &text)
{
    ui_labelCreation->setText(text);
}

void LibraryScreenWidget::setPixmap(const QPixmap &pixmap)
{
    // A null pixmap clears the image instead of being scaled.
    if (pixmap.isNull()) {
        ui_image->setPixmap(QPixmap());
        return;
    }
    // The image is stretched to the label's current size without keeping its aspect ratio.
    ui_image->setPixmap(pixmap.scaled(ui_image->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void LibraryScreenWidget::setMenuButtonActive(bool active)
{
    ui_menu->setStyleSheet(active ? kMenuButtonActive : kMenuButtonNormal);
}

void LibraryScreenWidget::on_ui_menu_clicked()
{
    setMenuButtonActive(true);
    // The menu opens below the button with its right edge lined up with the button's; a 32-pixel
    // button and a 154-pixel menu give x = 32 - 154 = -122.
    const QPoint corner(ui_menu->width() - m_menu->sizeHint().width(), ui_menu->height());
    m_menu->popup(ui_menu->mapToGlobal(corner));
}

void LibraryScreenWidget::onHideMenu()
{
    // The normal style goes back on however the menu closes, whether by an action or by a click
    // elsewhere.
    setMenuButtonActive(false);
    ui_menu->update();
}
