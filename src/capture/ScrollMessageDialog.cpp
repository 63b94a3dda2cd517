/*
 * Sets up the frameless tip dialog with a translucent background, a light-bulb icon and an OK
 * button that accepts it.
 */
#include "capture/ScrollMessageDialog.h"

#include "widgets/SvgPixmap.h"

ScrollMessageDialog::ScrollMessageDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setupUi(this);
    setSvgPixmap(ui_labelLightBulb, QStringLiteral(":/MainWindow/Resources/lightbulb.svg"));
    connect(ui_btnOK, &QPushButton::clicked, this, &QDialog::accept);
}
