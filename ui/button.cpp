#include "ui/button.h"

namespace KV50
{

TButton::TButton() : TLayeredWindow(4) {}

TButton::~TButton() = default;

TClassToken TButton::ClassId()
{
    return reinterpret_cast<TClassToken>(&TButton::ClassId);
}

const char* TButton::GetClassName() const
{
    return "TButton";
}

bool TButton::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TLayeredWindow::IsKindOf(token);
}

TButton* TButton::Cast(TWindow* window)
{
    return window && window->IsKindOf(ClassId()) ? static_cast<TButton*>(window) : nullptr;
}

} // namespace KV50
