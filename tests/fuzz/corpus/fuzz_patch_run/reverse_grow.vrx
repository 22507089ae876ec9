[Plugin]
Multi=2
Offset=00000FFF
SearchData=EA0000
ReplaceData=ABCDEF
Offset1=00000040
SearchData1=4065
ReplaceData1=0000
