/*
 * Shows the project's meta title, description and analytics id in a frameless, translucent dialog,
 * and hands the edited texts back through getters; Close accepts. One pattern of letters, digits
 * and "-" serves both the field's validator and isValidAnalyticsId, so what can be typed and what
 * is checked agree.
 */
#include "editor/AnalyticsDialog.h"

#include "ui_AnalyticsDialog.h"
#include "widgets/HelpPage.h"

#include <QApplication>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

const QRegularExpression &analyticsIdPattern()
{
    // The "*" lets the empty text through.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]*$"));
    return pattern;
}

} // namespace

AnalyticsDialog::AnalyticsDialog(const QString &metaTitle, const QString &metaDescription,
                                 const QString &analyticsId, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::AnalyticsDialogClass)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_ui->setupUi(this);
    m_ui->ui_title->setText(metaTitle);
    m_ui->ui_description->setText(metaDescription);
    m_ui->ui_analyticsId->setText(analyticsId);
    // The id goes into the published page's tracking script: only the characters of a real id.
    m_ui->ui_analyticsId->setValidator(new QRegularExpressionValidator(analyticsIdPattern(), this));
    connect(m_ui->ui_btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

AnalyticsDialog::~AnalyticsDialog()
{
    // The form is owned by the dialog and deleted only here.
    delete m_ui;
}

QString AnalyticsDialog::metaTitle() const
{
    return m_ui->ui_title->text();
}

QString AnalyticsDialog::metaDescription() const
{
    return m_ui->ui_description->text();
}

QString AnalyticsDialog::analyticsId() const
{
    return m_ui->ui_analyticsId->text();
}

bool AnalyticsDialog::isValidAnalyticsId(const QString &id)
{
    return analyticsIdPattern().match(id).hasMatch();
}

// The button sits by the Google Analytics ID field and says so to screen readers.
void AnalyticsDialog::on_ui_showHelp1_clicked()
{
    openHelpSection(HelpSections::AnalyticsId);
}

void AnalyticsDialog::showEvent(QShowEvent *event)
{
    if (const QWidget *window = QApplication::activeWindow(); window && window != this) {
        const QRect area = window->geometry();
        // Example: a dialog 400 wide over a window at x 100 that is 1000 wide goes to x 400. With
        // no other active window, Qt's own placement stays.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}
