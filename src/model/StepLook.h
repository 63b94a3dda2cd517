#pragma once

class Document;
class StepAction;
class WidgetThemeSettings;

// The look of a step and the document's default look that new steps start from, and the built-in
// themes poured into either. Plain model work: the editor calls these and refreshes its pages.

// Writes the theme's look values into the step: box, highlight, custom buttons, input-field colours,
// text and input-field items, and for "image" and "video" steps the media frame and widths. A value
// the theme does not hold, or holds in a form that cannot be read, is left as the step has it.
void applyWidgetTheme(const WidgetThemeSettings &theme, StepAction *step);

// Only the media rows of the theme (box and media widths, media corners and stroke); nothing for
// steps that are neither "image" nor "video".
void applyWidgetThemeMedia(const WidgetThemeSettings &theme, StepAction *step);

// Copies the document's default box, background, back and close buttons, custom-button alignment and
// input-field colours into a new step. False, and nothing copied, when the document or the step lacks
// one of those objects.
bool copyDocumentDefaults(const Document &document, StepAction *step);

// Makes the step's look (without its media keys) the document's default look.
void storeStepLookAsDefaults(const StepAction &step, Document *document);
