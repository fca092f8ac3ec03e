// The addresses that the Help menu and the About box hand to the shell. The About box's two
// link labels show the home page and the mail address as its template (sorvik.rc) has them,
// from the plain string macros here, which windres reads too (RC_INVOKED).
#pragma once

#define SORVIK_WEB_SITE "https://www.tarnwick.example"
#define SORVIK_HOME_PAGE SORVIK_WEB_SITE "/sorvik"
#define SORVIK_SUPPORT_MAIL "support@tarnwick.example"

#ifndef RC_INVOKED
// Online help (menu item 40001).
constexpr const char16_t* kHelpAddress = u"" SORVIK_WEB_SITE "/sorvik/help?referrer-ver=1.3";
// Home page (menu item 40002 and About label 1013).
constexpr const char16_t* kHomePageAddress = u"" SORVIK_HOME_PAGE "?referrer-ver=1.3";
// A new mail to the support address (About label 1012).
constexpr const char16_t* kSupportMailAddress = u"mailto:" SORVIK_SUPPORT_MAIL "?subject=Tarnwick Sorvik 1.3";
#endif
