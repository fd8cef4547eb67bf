/* The console dialog's template name and control numbers, for the resource script and the code. */
#pragma once

#define QUORVEL_DIALOG "QUORVEL"
#define QUORVEL_DIALOG_WIDE L"QUORVEL"

#define IDC_GROUP (-1)
#define IDC_SYSTEM_BROWSE 601
#define IDC_WORK_BROWSE 701
#define IDC_SYSTEM_EDIT 600
#define IDC_WORK_EDIT 700
#define IDC_SYSTEM_TEXT 602
#define IDC_SYSTEM_HINT 603
#define IDC_WORK_TEXT 702
#define IDC_WORK_HINT 703
#define IDC_EVENT_LOG 900
#define IDC_VERSION 1000
