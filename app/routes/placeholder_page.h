#pragma once

class QWidget;

// The empty page that a route shows until its page is built: a page frame with the drawer and
// nothing else; its object name is the page's name.
QWidget* placeholderPage(const char* pageName);
