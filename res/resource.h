// Resource and control ids of Emblemix.exe, shared by the resource script and
// the dialog code. Every control keeps its id so that screen readers and test
// drivers find it.
#pragma once

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_MAIN 102
#define IDD_CONVERTER 103
#define IDD_TEXT_LOGO 104

// Strings.
#define IDS_ABOUTBOX 101
// What the OK command says (one per emblemix::Rejection and Destination).
#define IDS_MSG_BAD_FIRMWARE 200
#define IDS_MSG_NO_LOGO_SUPPORT 201
#define IDS_MSG_BAD_PICTURE 202
#define IDS_MSG_NO_OUTPUT_FILE 203
#define IDS_MSG_WRITTEN_FILE_BAD 204
// A picture that the OK command would write over; %1 is its path.
#define IDS_MSG_PICTURE_IS_OUTPUT 205
#define IDS_STATUS_OVER_SOURCE 210
#define IDS_STATUS_BESIDE_SOURCE 211
// The number input's range message; %1 is the slot count.
#define IDS_NUMBER_RANGE 220
// The file choosers: titles, and filters as name|pattern|name|pattern.
#define IDS_PICTURE_CHOOSER_TITLE 230
#define IDS_PICTURE_CHOOSER_FILTER 231
#define IDS_FIRMWARE_CHOOSER_TITLE 232
#define IDS_FIRMWARE_CHOOSER_FILTER 233
// The preview pane: the label of slot %1, the texts in the pictures, and the
// save dialog of "Извлечь...".
#define IDS_SLOT_NOW 240
#define IDS_SLOT_EMPTY 241
#define IDS_PICTURE_UNFIT 242
#define IDS_EXTRACT_TITLE 243
#define IDS_EXTRACT_FILTER 244
// The converter (ui/converter_dlg.h): its open and save dialogs, and why a
// picture cannot be converted (%1 x %2: the picture's size).
#define IDS_CONVERT_OPEN_TITLE 250
#define IDS_CONVERT_OPEN_FILTER 251
#define IDS_CONVERT_SAVE_TITLE 252
#define IDS_CONVERT_SAVE_FILTER 253
#define IDS_PICTURE_NOT_A_PICTURE 254
#define IDS_PICTURE_DAMAGED 255
#define IDS_PICTURE_TOO_LARGE 256
#define IDS_PICTURE_TOO_LARGE_FILE 257
#define IDS_OUTPUT_IS_INPUT 258
#define IDS_OUTPUT_IS_FIRMWARE 259
#define IDS_PICTURE_UNSUPPORTED 269
// The text logo dialog: the frame list's first entry, the suggested file
// name, and why a text cannot be drawn (%1: the characters the font lacks).
#define IDS_TEXT_NO_FRAME 261
#define IDS_TEXT_SAVE_NAME 262
#define IDS_TEXT_NOT_A_FONT 263
#define IDS_TEXT_MISSING_GLYPHS 264
#define IDS_TEXT_DOES_NOT_FIT 265
#define IDS_TEXT_EMPTY 266
#define IDS_TEXT_TOO_MANY_LINES 267
// A caption under a converted picture has more lines than it may.
#define IDS_CAPTION_TOO_MANY_LINES 270
// The label over both converters' result: %1 is the pixels of a dot's side.
#define IDS_RESULT_LABEL 280

// The converter's ways to two levels, in the order of
// emblemix::TwoLevelMethod, and the warning of large black areas (%1: the
// share of black dots in percent).
#define IDS_CONV_METHOD_THRESHOLD 300
#define IDS_CONV_METHOD_FLOYD 301
#define IDS_CONV_METHOD_ATKINSON 302
#define IDS_CONV_METHOD_BAYER2 303
#define IDS_CONV_METHOD_BAYER4 304
#define IDS_CONV_METHOD_BAYER8 305
#define IDS_CONV_METHOD_JARVIS 306
#define IDS_CONV_METHOD_STUCKI 307
#define IDS_CONV_METHOD_SIERRA 308
#define IDS_BLACK_SHARE 309

// The recipe file: its refusals, in the order of emblemix::RecipeProblem,
// and the converters' words for it.
#define IDS_RECIPE_TOO_LARGE 320
#define IDS_RECIPE_NOT_JSON 321
#define IDS_RECIPE_UNKNOWN_KEY 322
#define IDS_RECIPE_MISSING_KEY 323
#define IDS_RECIPE_WRONG_TYPE 324
#define IDS_RECIPE_OUT_OF_RANGE 325
#define IDS_RECIPE_UNKNOWN_VALUE 326
#define IDS_RECIPE_EXCLUDED 327
#define IDS_RECIPE_NOT_THE_SOURCE 328
#define IDS_RECIPE_NOT_THE_FONT 329
#define IDS_RECIPE_OPEN 330
#define IDS_RECIPE_OPEN_TITLE 331
#define IDS_RECIPE_OPEN_FILTER 332
#define IDS_RECIPE_SAVE_OFFER 333

// The icon group.
#define IDR_MAINFRAME 128

// System-menu command that opens the About box.
#define IDM_ABOUTBOX 0x0010

// Controls of the main dialog (IDOK and IDCANCEL are the system's).
#define IDC_STATUSBAR 1002
#define IDC_LABEL_FIRMWARE 1004
#define IDC_LABEL_NUMBER 1005
#define IDC_LABEL_PICTURE 1006
#define IDC_FIRMWARE_PATH 1028
#define IDC_PICTURE_PATH 1029
#define IDC_LOGO_NUMBER 1031
#define IDC_BROWSE_PICTURE 1032
#define IDC_BROWSE_FIRMWARE 1033
#define IDC_NUMBER_SPIN 1035
// The preview pane (ui/slot_preview.h), after the controls above in tab order.
#define IDC_SLOT_NOW_LABEL 1040
#define IDC_SLOT_NOW 1041
#define IDC_WRITE_LABEL 1042
#define IDC_WRITE_PREVIEW 1043
#define IDC_SLOT_STRIP 1044
#define IDC_EXTRACT 1045
#define IDC_POLARITY_WARNING 1046
#define IDC_KEEP_BACKUP 1047
// "Преобразовать рисунок...": after the pane's other controls in tab order.
#define IDC_CONVERT 1048
// "Из текста...": the text logo dialog, last in tab order.
#define IDC_TEXT_LOGO 1049

// Controls of the converter dialog (IDOK saves, IDCANCEL cancels), in tab
// order; the text logo dialog has the labels and the result too.
#define IDC_CONV_SOURCE_LABEL 1100
#define IDC_CONV_SOURCE 1101
#define IDC_CONV_RESULT_LABEL 1102
#define IDC_CONV_RESULT 1103
#define IDC_CONV_PLACEMENT_GROUP 1104
#define IDC_CONV_FIT 1105
#define IDC_CONV_FILL 1106
#define IDC_CONV_CENTER 1107
#define IDC_CONV_METHOD_GROUP 1108
// The ways to two levels, in the order of emblemix::TwoLevelMethod.
#define IDC_CONV_METHOD 1109
#define IDC_CONV_SERPENTINE 1110
#define IDC_CONV_LEVEL_LABEL 1112
#define IDC_CONV_LEVEL 1113
#define IDC_CONV_LEVEL_VALUE 1114
#define IDC_CONV_AUTO 1115
#define IDC_CONV_INVERT 1116
// The text logo dialog's own (IDD_TEXT_LOGO).
#define IDC_CONV_TEXT 1117
#define IDC_CONV_TEXT_PROBLEM 1118
#define IDC_CONV_FONT 1119
#define IDC_CONV_FONT_NAME 1120
#define IDC_CONV_ALIGN_GROUP 1121
#define IDC_CONV_LEFT 1122
#define IDC_CONV_CENTRED 1123
#define IDC_CONV_RIGHT 1124
#define IDC_CONV_BOLD 1125
#define IDC_CONV_FRAME_LABEL 1126
#define IDC_CONV_FRAME 1127
// The converter's shape and tone (after "Обратить" in tab order) and the
// warning of large black areas.
#define IDC_CONV_ROTATE 1131
#define IDC_CONV_MIRROR_LR 1132
#define IDC_CONV_MIRROR_TB 1133
#define IDC_CONV_TRIM 1134
#define IDC_CONV_TONE_GROUP 1135
#define IDC_CONV_BRIGHTNESS_LABEL 1136
#define IDC_CONV_BRIGHTNESS 1137
#define IDC_CONV_BRIGHTNESS_VALUE 1138
#define IDC_CONV_CONTRAST_LABEL 1139
#define IDC_CONV_CONTRAST 1140
#define IDC_CONV_CONTRAST_VALUE 1141
#define IDC_CONV_GAMMA_LABEL 1142
#define IDC_CONV_GAMMA 1143
#define IDC_CONV_GAMMA_VALUE 1144
#define IDC_CONV_BLACK_WARNING 1145

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
