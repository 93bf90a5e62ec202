; HINGEWRK.CTL for one node of the board. Lines starting with ; are
; comments; see HINGEWRK.CTL(5) for every keyword.
;
; The BBS writes DOOR.SYS for the caller (in the /P directory, or here).
BBSTYPE DOORSYS
; The sysop, for the console and the fast logon (/S).
SYSOPFIRST Demo
SYSOPLAST Sysop
BBSNAME Reelgate Demo BBS
; The status line on the console's bottom row, black on grey.
STATUS ON
STATFORE 0
STATBACK 7
; No caller stays longer than an hour, whatever the drop file says.
MAXTIME 60
