/* The console window "QUORVEL", written once for both windows: the Windows dialog's template
 * (apps/dialog/quorvel.rc) and the Qt window's table (apps/window/qt_server_window.cpp) take
 * their control numbers, places, sizes (dialog units: x, y, width, height) and texts from here.
 * Plain macros, so that the resource compiler reads them too. UTF-8 text. */
#pragma once

#define QUORVEL_DIALOG "QUORVEL"
#define QUORVEL_DIALOG_WIDE L"QUORVEL"

/* The window: place and size (the status line below the version text makes it 40 units
 * taller than the classic window's 290 x 320). */
#define QUORVEL_WINDOW_PLACE 30, 20
#define QUORVEL_WINDOW_SIZE 290, 360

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
/* The status line: what the operator is told outside the EventLog (how the service runs, the web
 * console's address or why it could not start, how to make a demo start directory), the newest
 * lines, each wrapped to the width of the window. */
#define IDC_STATUS 1001

/* Each control's rectangle. */
#define QUORVEL_GROUP_RECT 5, 5, 280, 90
#define QUORVEL_SYSTEM_BROWSE_RECT 230, 34, 50, 15
#define QUORVEL_WORK_BROWSE_RECT 230, 74, 50, 15
#define QUORVEL_SYSTEM_EDIT_RECT 10, 19, 270, 10
#define QUORVEL_WORK_EDIT_RECT 10, 59, 270, 10
#define QUORVEL_SYSTEM_TEXT_RECT 10, 32, 200, 10
#define QUORVEL_SYSTEM_HINT_RECT 10, 42, 200, 10
#define QUORVEL_WORK_TEXT_RECT 10, 72, 200, 10
#define QUORVEL_WORK_HINT_RECT 10, 82, 200, 10
#define QUORVEL_EVENT_LOG_RECT 5, 105, 280, 200
#define QUORVEL_VERSION_RECT 5, 305, 280, 10
#define QUORVEL_STATUS_RECT 5, 316, 280, 40

/* The texts. */
#define QUORVEL_GROUP_TEXT "Répertoire système et répertoire de travail"
#define QUORVEL_BROWSE_TEXT "Parcourir..."
#define QUORVEL_SYSTEM_TEXT "Le répertoire système émule la disquette A: du serveur"
#define QUORVEL_WORK_TEXT "Le répertoire de travail émule la disquette B: du serveur"
#define QUORVEL_HINT_TEXT "Sélectionnez un fichier quelconque de ce répertoire..."

/* The file chooser's name field, while it is empty: the texts above ask for a file of the
 * directory, and a directory without files is chosen by typing a name in it. */
#define QUORVEL_CHOOSER_NAME_CUE "Répertoire vide : tapez un nom quelconque"
