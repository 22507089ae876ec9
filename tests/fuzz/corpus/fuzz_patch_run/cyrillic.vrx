[Plugin]
Author=Иван
info=Включает скрытое меню
Description=Громче динамик
Ported= Пётр 
Offset=00000100
SearchData=0126
ReplaceData=FFFF
