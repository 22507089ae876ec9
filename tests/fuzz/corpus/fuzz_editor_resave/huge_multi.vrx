[Plugin]
Multi=2147483647
Offset=00000070
SearchData=30
ReplaceData=00
Offset5=00000080
SearchData5=12
Offset3000=00000090
