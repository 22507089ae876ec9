

[plugin]Multi=3
Offset=000000A0

SearchData=2045ReplaceData=ABCD
Offset1=000000B0SearchData1=70
ReplaceData1=EE