/*
 * Numeric identifiers in separate ranges: icons under 100, menu commands from 1001 and child
 * windows from 2001. No two of them share a value.
 */
#pragma once

// Identifiers of the program's resources (brevantix.rc) and of its menu commands.

#define IDI_BREVANTIX 1
#define IDI_TREE_FILE 11
#define IDI_TREE_GROUP 12
#define IDI_TREE_TEXT 13
#define IDI_TREE_NO_FAULT 14
#define IDI_TREE_FAULTS 15

#define IDM_OPEN 1001
#define IDM_SAVE_REPORT 1003
#define IDM_CONFIG 1004
#define IDM_EXIT 1005
#define IDM_OPTION 1010
#define IDM_ANALYSE 1011
#define IDM_ABOUT 1020
#define IDM_RECENT_FIRST 1100
#define IDM_NEXT_FINDING 1200
#define IDM_PREVIOUS_FINDING 1201
#define IDM_COPY_NODE 1202
#define IDM_ANALYSE_AGAIN 1203

#define IDC_TREE 2001
#define IDC_LINES 2002
#define IDC_STATUS 2003
#define IDC_FRAME 2004
#define IDC_CHECK_FIRST 2010
