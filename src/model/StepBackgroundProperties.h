#pragma once

#include "model/PropertyObject.h"

#include <QColor>
#include <QJsonObject>

// The keys of a step's backdrop and highlight, as a project file stores them under "background".
namespace BackgroundKey {
// The member holding them in a step and in a document's last settings.
inline constexpr char object[] = "background";
inline constexpr char enabled[] = "background";
inline constexpr char color[] = "background.color";
inline constexpr char blur[] = "background.blur";
inline constexpr char opacity[] = "background.opacity";
inline constexpr char highlight[] = "highlight";
inline constexpr char highlightFillColor[] = "highlight.fill.color";
inline constexpr char highlightStrokeColor[] = "highlight.stroke.color";
inline constexpr char highlightStrokeSize[] = "highlight.stroke.size";
} // namespace BackgroundKey

// What surrounds a step's box on the captured page: the darkened, blurred backdrop with its cut-out
// for the element, and the highlight rectangle over the element.
class StepBackgroundProperties : public PropertyObject
{
    Q_OBJECT

public:
    explicit StepBackgroundProperties(QObject *parent = nullptr);
    // Built from a saved "background" object: the same as constructing and load(), faster.
    explicit StepBackgroundProperties(const QJsonObject &object, QObject *parent = nullptr);
    explicit StepBackgroundProperties(const JsonNode &object, QObject *parent = nullptr);

    // Reads the "background" object itself; the backdrop's alpha then follows "background.opacity".
    bool load(const QJsonObject &object);
    // Stores every key as an object under "background" in parent.
    bool save(QJsonObject &parent) const;

    void setColor(const QColor &color);
    void setOpacity(int percent);
    void setBlur(int blur);
    int opacity() const;
    int blur() const;
    int highlightStrokeSize() const;

    bool isBackgroundEnabled() const;
    bool isHighlightEnabled() const;

private:
    void applyOpacity();
};
