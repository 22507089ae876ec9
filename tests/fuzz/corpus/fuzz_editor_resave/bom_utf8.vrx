[Plugin]
Author=Иван ☃
Multi=2
Offset=00000100
SearchData=0102
ReplaceData=A5A5
Offset1=00000200
SearchData1=0304
ReplaceData1=5A5A
