// Resource numbers of the executable. Included by the .rc file and by the C++ code.
#pragma once

// Dialogs, menu, icon
#define IDD_MAIN                101
#define IDD_ABOUT               102
#define IDI_APP                 103
#define IDR_MAIN_MENU           104
#define IDD_FILE_PAGE           105
#define IDD_TEXT_PAGE           106

// Main dialog (101)
#define IDC_CALCULATE           1001
#define IDC_PROGRESS            1002
#define IDC_SHA1_RESULT         1003
#define IDC_MD5_RESULT          1004
#define IDC_CRC32_RESULT        1005
#define IDC_SHA1_TEXT_RESULT    1006
#define IDC_MD5_TEXT_RESULT     1007
#define IDC_CRC32_TEXT_RESULT   1008
#define IDC_CRC32_CHECK         1009
#define IDC_MD5_CHECK           1010
#define IDC_SHA1_CHECK          1011
#define IDC_TAB                 1014
#define IDC_FILE_STATUS         1021
#define IDC_TEXT_STATUS         1022
#define IDC_SAVE                1039
#define IDC_COPY                1040

// About box (102)
#define IDC_ABOUT_MAIL_LINK     1012
#define IDC_ABOUT_WEB_LINK      1013

// File page (105)
#define IDC_BROWSE              1015
#define IDC_FILE_PATH           1016
#define IDC_SHA1_EXPECTED       1030
#define IDC_MD5_EXPECTED        1031
#define IDC_CRC32_EXPECTED      1032
#define IDC_SHA1_VERIFY_LABEL   1033
#define IDC_MD5_VERIFY_LABEL    1034
#define IDC_CRC32_VERIFY_LABEL  1035
#define IDC_SHA1_BROWSE         1036
#define IDC_MD5_BROWSE          1037
#define IDC_CRC32_BROWSE        1038

// Text page (106)
#define IDC_TEXT_LENGTH         1017
#define IDC_TEXT                1018
#define IDC_ASCII               1019
#define IDC_UNICODE             1020

// Menu 104
#define IDM_ONLINE_HELP         40001
#define IDM_WEB_PAGE            40002
#define IDM_ABOUT               40003
#define IDM_ALWAYS_ON_TOP       40004
#define IDM_EXPLORER            40005
#define IDM_UPPERCASE           40006
#define IDM_AUTO_ON_DROP        40007
#define IDM_AUTO_ON_CMDLINE     40008
