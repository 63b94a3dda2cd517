#pragma once

// Shows the wait cursor while it lives; nested guards restore the cursors in order.
class WaitCursorClass
{
public:
    WaitCursorClass();
    virtual ~WaitCursorClass();

    WaitCursorClass(const WaitCursorClass &) = delete;
    WaitCursorClass &operator=(const WaitCursorClass &) = delete;

private:
    bool m_active = false;
};
