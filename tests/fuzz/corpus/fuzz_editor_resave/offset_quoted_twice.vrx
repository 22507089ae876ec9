[Plugin]
Author=x
Offset=""10""
SearchData=AA
ReplaceData=BB
