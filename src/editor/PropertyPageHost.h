#pragma once

#include <functional>

class Document;
class QWidget;
class StepAction;

// What a property page needs of the editor page around it: the step it edits, the open document,
// and the editor's reactions to an edit. Every member is set by the editor page.
struct PropertyPageHost
{
    std::function<StepAction *()> currentStep;
    std::function<Document *()> document;
    // Refreshes the preview and stamps the screen; no save.
    std::function<void()> pageChanged;
    // The step and the document fall back to "User Settings".
    std::function<void()> resetTheme;
    // Writes the document at once; false (the user was told) when it failed.
    std::function<bool()> save;
    // The open project is a member of a group (its buttons may go to the group menu).
    std::function<bool()> groupMember;
};
