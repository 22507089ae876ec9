[Plugin]
Author="Ivan"
info='Sample'
Description= " spaced " 
Multi="2"
Offset="00000040"
SearchData='4065'
ReplaceData="9090"
Offset1="00000050'
SearchData1="
ReplaceData1=I"van"
