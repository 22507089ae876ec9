Multi=9
[Other]
Multi=7
Offset=00000001
[  pLUGIN 	]
multi=2
MULTI=5
Offset=000000C0
SearchData=C0E5
ReplaceData=0102
Offset=000000C2
Offset1=000000D0
SearchData1=XYZ
[Plugin]
Offset1=000000E0
