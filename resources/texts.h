// Every text that the program shows outside its dialog templates, written once and grouped
// by where it shows. The dialogs, the menu and the version block carry their own texts in
// sorvik.rc; a translation changes that file and this one.
//
// Window code shows wide texts (L"..."). The verification summary is put together by
// portable code and is char16_t (u"..."); window code shows the one text it shares with
// it, kDoneText, through wide(). Portable: no Windows header.
#pragma once

// Texts that the dialog templates and the version block (sorvik.rc) show as well, as plain
// string macros: windres reads this file too (RC_INVOKED) and sees nothing of the C++ below.
#define SORVIK_CAPTION_TEXT "Tarnwick Sorvik 1.3 汉化版"
#define SORVIK_VERSION_TEXT "1.3.0.0"
#define SORVIK_READY_TEXT "已准备好..."
#define SORVIK_BROWSE_CHECKSUM_TEXT "..."

#ifndef RC_INVOKED

// The product's name, the title of its message boxes.
constexpr const wchar_t* kProductTitle = L"Tarnwick Sorvik";

// Message boxes: the main dialog cannot be created; the worker thread cannot be started;
// the question before closing during a job.
constexpr const wchar_t* kLowMemoryText = L"低内存？";
constexpr const wchar_t* kCannotCreateThread = L"无法创建线程 :(";
constexpr const wchar_t* kCloseDuringJobQuestion = L"正在计算哈希值，您真的想退出(不推荐)？";

// Main dialog: the two tabs, and the Calculate button while idle and during a job.
constexpr const wchar_t* kFileTabText = L"文件";
constexpr const wchar_t* kTextTabText = L"文本";
// The template's label "计算(&C)" holds only until the first run; every run ends with "计算".
constexpr const wchar_t* kCalculateText = L"计算";
constexpr const wchar_t* kStopText = L"停止";
// The Text page's character count of an empty text.
constexpr const wchar_t* kEmptyTextLength = L"0";

// Status lines, shared by several commands: the ready text; no digest chosen (Calculate,
// Save, Copy); a job runs (Browse, a drop).
constexpr const wchar_t* kReadyText = L"" SORVIK_READY_TEXT;
constexpr const wchar_t* kNoDigestChosenText = L"请至少选择一种哈希值算法！";
constexpr const wchar_t* kJobInProgress = L"计算哈希值操作已经在进行";

// The hash job's errors; its closing message on the Text page is kDoneText.
constexpr const wchar_t* kTextEmpty = L"文本框是空的！";
constexpr const wchar_t* kNoFilePath = L"未指定文件路径！";
constexpr const wchar_t* kCannotOpenFile = L"无法打开文件！";
constexpr const wchar_t* kReadError = L"读取文件时出错！";

// File page: a verification label with no checksum file; a chosen checksum file without an
// entry for the input; a browse for one before an input file is chosen.
constexpr const wchar_t* kNoFileFound = L"没有发现文件";
constexpr const wchar_t* kNoHashForInput = L"选中的输入文件中没有发现哈希值";
constexpr const wchar_t* kChooseInputFirst = L"请先选择输入文件路径";

// The open dialogs: title, and the filter list of a description and a pattern, each ended by
// a zero, the list by a second zero; one list for each digest's checksum files.
constexpr const wchar_t* kOpenTitle = L"打开文件";
constexpr const wchar_t kAllFilesFilter[] = L"全部（*.*）\0*.*\0";
constexpr const wchar_t kSha1Filter[] = L"SHA-1 Checksum (*.sha)\0*.sha\0";
constexpr const wchar_t kMd5Filter[] = L"MD5 Checksum (*.md5)\0*.md5\0";
constexpr const wchar_t kCrc32Filter[] = L"CRC32 Checksum (*.sfv)\0*.sfv\0";

// Save.
constexpr const wchar_t* kInternalError = L"内部错误";
constexpr const wchar_t* kCannotCreateFile = L"无法创建文件！";
constexpr const wchar_t* kCannotWriteFile = L"无法写入文件！";
constexpr const wchar_t* kHashesSaved = L"完成。选择的哈希值已保存。";

// Copy: no file hashed, or no text typed.
constexpr const wchar_t* kNoReportData = L"没有可复制的哈希值数据";

// The entry of Explorer's context menu.
constexpr const wchar_t* kExplorerMenuText = L"生成哈希值 (SHA-1, MD5, CRC32)";

// Tooltips. A result tip serves the digest's File and Text result alike, the status tip
// both status lines.
constexpr const wchar_t* kFilePathTip = L"文件路径";
constexpr const wchar_t* kBrowseTip = L"选择文件来计算哈希值";
constexpr const wchar_t* kSha1ExpectedTip = L"待验证的SHA-1哈希值";
constexpr const wchar_t* kMd5ExpectedTip = L"待验证的MD5哈希值";
constexpr const wchar_t* kCrc32ExpectedTip = L"待验证的CRC32哈希值";
constexpr const wchar_t* kSha1VerifyLabelTip = L"SHA-1验证文件的路径 (如果发现)";
constexpr const wchar_t* kMd5VerifyLabelTip = L"MD5验证文件的路径 (如果发现)";
constexpr const wchar_t* kCrc32VerifyLabelTip = L"CRC32验证文件的路径 (如果发现)";
constexpr const wchar_t* kSha1BrowseTip = L"浏览SHA-1验证文件 (*.sha)";
constexpr const wchar_t* kMd5BrowseTip = L"浏览MD5验证文件 (*.md5)";
constexpr const wchar_t* kCrc32BrowseTip = L"浏览CRC32验证文件 (*.sfv)";
constexpr const wchar_t* kTextTip = L"要计算哈希值的文本";
constexpr const wchar_t* kAsciiTip = L"为ASCII文本计算哈希值";
constexpr const wchar_t* kUnicodeTip = L"为Unicode文本计算哈希值";
constexpr const wchar_t* kTextLengthTip = L"在文本中的字符数";
constexpr const wchar_t* kSha1ResultTip = L"SHA-1哈希值";
constexpr const wchar_t* kMd5ResultTip = L"MD5哈希值";
constexpr const wchar_t* kCrc32ResultTip = L"CRC32哈希值";
constexpr const wchar_t* kSha1CheckTip = L"切换计算SHA-1哈希值";
constexpr const wchar_t* kMd5CheckTip = L"切换计算MD5哈希值";
constexpr const wchar_t* kCrc32CheckTip = L"切换计算CRC32哈希值";
constexpr const wchar_t* kCopyTip = L"复制选中的哈希值到剪贴板";
constexpr const wchar_t* kSaveTip = L"用相应的文件保存选中的哈希值 (*.sha, *.md5 and *.sfv)";
constexpr const wchar_t* kStatusTip = L"应用程序当前状态";
constexpr const wchar_t* kProgressTip = L"Progress";
constexpr const wchar_t* kCalculateTip = L"计算哈希值";

// The closing message of a Text page job, and summary 0: nothing was verified.
constexpr const char16_t* kDoneText = u"完成！";

// The verification summary by its code: bits 1, 2 and 4 for SHA-1, MD5 and CRC32 verified,
// 8 when one did not match. Codes 1 to 6 name the digests, shown as kVerifiedOpening, the
// names, a space, the verb for one or for two digests (the same word, kept apart) and
// kVerifiedClosing; entries 1, 2 and 4 also name the digest in kOneInvalidClosing.
inline constexpr const char16_t* kSummaryEntries[] = {
    kDoneText,
    u"SHA1",
    u"MD5",
    u"SHA1 和 MD5",
    u"CRC32",
    u"SHA1 和 CRC32",
    u"MD5 和 CRC32",
    u"完成。所有哈希值验证成功！",
    u"完成。至少一个哈希值不匹配！",
};
constexpr const char16_t* kVerifiedOpening = u"完成。 ";
constexpr const char16_t* kOneDigestVerb = u"已经";
constexpr const char16_t* kTwoDigestsVerb = u"已经";
constexpr const char16_t* kVerifiedClosing = u" 验证成功！";

// Calculate refused while expected values cannot be digests: one, after its digest's name;
// two or three.
constexpr const char16_t* kOneInvalidClosing = u" 验证哈希值不正确！";
constexpr const char16_t* kSeveralInvalidText = u"验证哈希值不正确";
#endif
