#pragma once

#include "ui_StyleEditorWidget.h"

#include <QList>
#include <QWidget>

class ContentsStyle;
class ContentsStyleSettings;
class QMenu;
class StyleEditorBottomBar;

// The page on which the user edits the named content styles that published group menus use. It shows one
// style at a time; edits reach the style and the styles file only on Save. Lives on the GUI thread; the
// style objects belong to Styles.
class StyleEditorWidget : public QWidget, public Ui::StyleEditorWidgetClass
{
    Q_OBJECT

public:
    explicit StyleEditorWidget(QWidget *parent = nullptr);
    ~StyleEditorWidget() override;

    // Refills the style choice from Styles and shows the style with the id, or the first style.
    void setStyles(int id);
    // The id of the style on display; -1 when there is none.
    int displayedStyleId() const;

    StyleEditorBottomBar *bottomBar() const { return m_bottomBar; }
    QMenu *pageMenu() const { return m_menu; }

    // The families every font choice offers, in their order.
    static const QStringList &fontFamilies();

signals:
    void goBack(int styleId);

public slots:
    void on_ui_btnShowCTA_clicked();
    void on_ui_btnShowContents_clicked();
    void on_ui_btnShowOverlay_clicked();
    void on_ui_btnAddStyle_clicked();
    void on_ui_btnEdit_clicked();
    void on_ui_btnDeleteStyle_clicked();
    void on_ui_btnMenu_clicked();
    void on_ui_comboStyle_currentIndexChanged(int index);
    void back();
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Part { Cta, Contents, Overlay };
    struct ColorControl
    {
        ColorPushButton *button;
        QLabel *hexLabel;
        Part part;
        const char *key;
    };
    struct ChoiceControl
    {
        QComboBox *combo;
        Part part;
        const char *key;
    };

    static ContentsStyleSettings *settingsOf(const ContentsStyle *style, Part part);

    void groupColorButton(ColorPushButton *button, QLabel *hexLabel, QLabel *opacityLabel = nullptr,
                          QSlider *opacitySlider = nullptr);
    void fillFontComboBox(QComboBox *combo);
    void fillPositionComboBox();
    void createMenu();
    void expandSection(QFrame *body, QPushButton *arrow, QLabel *header);
    void collapseSection(QFrame *body, QPushButton *arrow, QLabel *header);
    void toggleSection(QFrame *body, QPushButton *arrow, QLabel *header);

    void loadStyle(const ContentsStyle *style);
    void writeStyle(ContentsStyle *style) const;
    // Selects the value in a font or position choice; a value the choice does not offer is shown as an
    // extra entry, so that saving writes it back unchanged.
    static void showChoice(QComboBox *combo, const QVariant &value, bool byData);
    static QVariant choiceValue(const QComboBox *combo, bool byData);
    // Tells the user what Styles reported; false when it reported nothing.
    bool reportStylesError(const QString &what);

    StyleEditorBottomBar *m_bottomBar = nullptr;
    QMenu *m_menu = nullptr;
    QList<ColorControl> m_colorControls;
    QList<ChoiceControl> m_fontControls;
};
