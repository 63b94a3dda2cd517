#pragma once

#include <QString>

// Addresses the user types for buttons of a demo. A viewer's browser follows them, so only web
// addresses (and, where a button may write mail, mailto) are taken; "javascript:", "data:" and every
// other scheme are refused. Text without a scheme yet (still being typed, or "www.example.com") is
// taken as it is.
namespace LinkAddress {

bool isAllowed(const QString &address, bool allowMailto = false);
// The inline hint shown under a refused address.
QString refusedHint(bool allowMailto = false);

} // namespace LinkAddress
