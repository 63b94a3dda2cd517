#pragma once

#include <QByteArray>

// The content policy that every screen file carries, as the capture stores it and as it is published:
// the page shows what it holds and nothing else, runs no script but the page saver's own, no plug-in,
// sends no form and loads nothing from another place, whatever of the site a cleaning did not know.
namespace ScreenPolicy {

// The policy as the element that carries it.
QByteArray metaElement();

// The page with the policy as the first element of its head (after the doctype), so that it holds
// before anything of the page; a page that already starts so is returned as it is, and one that starts
// with an earlier version's policy gets this one in its place.
QByteArray withPolicy(const QByteArray &html);

} // namespace ScreenPolicy
