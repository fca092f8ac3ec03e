// The addresses that the Help menu and the About box hand to the shell, and the texts
// of the About box's two link labels.
#pragma once

#define SORVIK_WEB_SITE u"https://www.tarnwick.example"
#define SORVIK_SUPPORT_MAIL u"support@tarnwick.example"

// Online help (menu item 40001).
constexpr const char16_t* kHelpAddress = SORVIK_WEB_SITE u"/sorvik/help?referrer-ver=1.3";
// Home page (menu item 40002 and About label 1013).
constexpr const char16_t* kHomePageAddress = SORVIK_WEB_SITE u"/sorvik?referrer-ver=1.3";
// A new mail to the support address (About label 1012).
constexpr const char16_t* kSupportMailAddress = u"mailto:" SORVIK_SUPPORT_MAIL u"?subject=Tarnwick Sorvik 1.3";

// What the labels show: the home page without its query, and the bare mail address.
constexpr const char16_t* kHomePageLabelText = SORVIK_WEB_SITE u"/sorvik";
constexpr const char16_t* kSupportMailLabelText = SORVIK_SUPPORT_MAIL;
